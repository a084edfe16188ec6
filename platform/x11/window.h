// X11Window: the frameless top-level window of the X11 back end, painted through a back buffer.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/x11/accessibility_bridge.h"
#include "platform/x11/context.h"
#include "platform/x11/region.h"
#include "platform/x11/surface.h"

class X11Window : public backend::NativeWindow, private X11EventTarget {
 public:
  // modalStep is one step of the back end's message loop: it dispatches one message other than
  // the quit, or waits for one.
  X11Window(X11Context& context, std::function<void()> modalStep,
            const backend::WindowParams& params, backend::WindowEvents& events);
  ~X11Window() override;
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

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
  // The window's tree on the accessibility bus; null when there is none.
  void SetAccessible(std::unique_ptr<AccessibleWindowBridge> accessible) {
    accessible_ = std::move(accessible);
  }

  Window XWindow() const { return surface_.XWindow(); }
  // While an error box of the window is open the window takes no mouse or keyboard input; a
  // click on it brings the box to the front.
  void Disable(Window modalBox) { modalBoxes_.push_back(modalBox); }
  void Enable() { modalBoxes_.pop_back(); }

 private:
  // The pointer as the last mouse event gave it: place on the screen and buttons held.
  struct PointerState {
    int rootX, rootY;
    unsigned state;
  };
  // Where a move with the pointer began: the pointer's and the window's place on the screen.
  struct MoveStart {
    int pointerX, pointerY, windowX, windowY;
  };

  void HandleEvent(const XEvent& event) override;
  void Paint() override;
  void DpiChanged(int previous, int current) override;
  void HandleInput(const XEvent& event);
  void HandleMove(const XEvent& event);
  // Asks for the box to be drawn anew in the back buffer, or only copied from it to the window;
  // the next paint does both.
  void RequestRender(const backend::Rect& box);
  void RequestCopy(const backend::Rect& box);
  backend::Rect WholeWindow() const { return {0, 0, surface_.Width(), surface_.Height()}; }
  bool LeftButtonDown() const;

  X11Context& context_;
  std::function<void()> modalStep_;
  backend::WindowEvents& events_;
  Display* display_;
  backend::Colour background_;
  X11Surface surface_;
  Window window_;                           // the surface's
  std::unique_ptr<EllipticRegion> region_;  // the outline, owned once it is applied
  backend::Rect renderBox_;                 // where the back buffer is out of date
  backend::Rect copyBox_;                   // where the window must be given the back buffer
  bool activateOnMap_ = false;
  std::vector<Window> modalBoxes_;  // the open error boxes, the latest last
  bool moving_ = false;
  PointerState lastPointer_{};
  MoveStart moveStart_{};
  std::unique_ptr<AccessibleWindowBridge> accessible_;  // declared last: off the bus first
};
