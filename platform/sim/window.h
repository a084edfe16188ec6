// SimWindow: a window of the deterministic back end that records what the form asks of it, and
// draws into a log of operations instead of pixels.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"

class SimBackend;

// One drawing operation of a paint, with what it was given.
struct DrawnOp {
  enum class Kind { ellipse, text, picture };
  Kind kind = Kind::ellipse;
  backend::Rect box;  // a picture's box is its place and size
  backend::Colour fill = 0, outline = 0;
  std::string text;
  backend::Font font;
  backend::TextAlign align = backend::TextAlign::left;
  backend::Bitmap24 picture;
};

// One paint: the dirty box that the form was given and what it drew, in order.
struct SimPaint {
  backend::Rect box;
  std::vector<DrawnOp> ops;
};

// What a progress control was last told; kept by the window after the control is gone.
struct SimProgressState {
  backend::Rect box;
  int minimum = 0, maximum = 0, position = 0;
  bool visible = true;
};

// A change of an element of the window's accessible tree, as the form announced it.
struct AccessibleChangeRecord {
  std::size_t child = 0;
  backend::AccessibleChange change = backend::AccessibleChange::name;
  bool operator==(const AccessibleChangeRecord&) const = default;
};

struct AppliedRegion {
  backend::RegionHandle region = 0;
  bool redraw = false;
};

class SimWindow final : public backend::NativeWindow {
 public:
  SimWindow(SimBackend& owner, const backend::WindowParams& params, backend::WindowEvents& events);
  ~SimWindow() override;
  SimWindow(const SimWindow&) = delete;
  SimWindow& operator=(const SimWindow&) = delete;

  bool SetRegion(backend::RegionHandle region, bool redraw) override;
  void SetBounds(const backend::Rect& screenRect) override;
  void ShowAsStarted() override;
  void Invalidate(const backend::Rect& box) override;
  int TextWidth(const std::string& text, const backend::Font& font) override;
  void CaptureMouse() override;
  void ReleaseCapture() override;
  void MoveWithPointer() override;
  std::unique_ptr<backend::NativeProgressBar> CreateProgressBar(const backend::Rect& box) override;
  void AccessibleChanged(std::size_t child, backend::AccessibleChange change) override;

  // Runs a paint of the whole window now and returns what it drew, in order.
  std::vector<DrawnOp> Paint();
  // Runs the paint that the invalidations since the last paint ask for, as a window system does
  // when it next handles messages: of the smallest box that holds them all. None when nothing
  // was invalidated: an empty box and no drawing.
  SimPaint PaintInvalidated();
  // The texts that a paint draws, in order.
  std::vector<std::string> PaintedTexts();

  backend::WindowEvents& Events() const { return events_; }
  const backend::WindowParams& CreatedWith() const { return created_; }
  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  // The window's rectangle on the screen: where it was created, then as SetBounds or a move
  // left it.
  const backend::Rect& Bounds() const { return bounds_; }
  bool Shown() const { return shown_; }
  const std::vector<AppliedRegion>& Regions() const { return regions_; }
  const std::vector<backend::Rect>& Invalidations() const { return invalidations_; }
  bool MouseCaptured() const { return mouseCaptured_; }
  int WindowMoves() const { return windowMoves_; }
  const std::vector<std::shared_ptr<SimProgressState>>& ProgressBars() const {
    return progressBars_;
  }
  const std::vector<AccessibleChangeRecord>& AccessibleChanges() const {
    return accessibleChanges_;
  }

 private:
  SimBackend& owner_;
  backend::WindowEvents& events_;
  backend::WindowParams created_;
  backend::Rect bounds_;
  bool shown_ = false;
  std::vector<AppliedRegion> regions_;
  std::vector<backend::Rect> invalidations_;
  backend::Rect dirty_;  // what the invalidations since the last paint span
  bool mouseCaptured_ = false;
  int windowMoves_ = 0;
  std::vector<std::shared_ptr<SimProgressState>> progressBars_;
  std::vector<AccessibleChangeRecord> accessibleChanges_;
};
