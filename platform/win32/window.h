// Win32Window: the frameless top-level window of a form: its outline, painting, mouse, focus and
// close requests.
#pragma once

#include "platform/backend.h"
#include "platform/win32/accessible.h"
#include "platform/win32/application_window.h"
#include "platform/win32/canvas.h"
#include "platform/win32/windows_api.h"

class Win32Window : public backend::NativeWindow, public Win32MessageTarget {
 public:
  Win32Window(const backend::WindowParams& params, backend::WindowEvents& events,
              Win32ApplicationWindow& application);
  ~Win32Window() override;

  bool SetRegion(backend::RegionHandle region, bool redraw) override;
  void ShowAsStarted() override;
  void SetBounds(const backend::Rect& screenRect) override;
  void Invalidate(const backend::Rect& box) override;
  int TextWidth(const std::string& text, const backend::Font& font) override;
  void CaptureMouse() override;
  void ReleaseCapture() override;
  void MoveWithPointer() override;
  std::unique_ptr<backend::NativeProgressBar> CreateProgressBar(const backend::Rect& box) override;
  void AccessibleChanged(std::size_t child, backend::AccessibleChange change) override;

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT AccessibleObject(WPARAM wParam, LPARAM lParam);
  void Paint();
  void DpiChanged(WPARAM dpis, const RECT& suggested);

  backend::WindowEvents& events_;
  Win32ApplicationWindow& application_;
  HBRUSH background_;
  GdiFonts fonts_;
  PaintBuffer buffer_;
  // Made at a screen reader's first request; the window holds one reference until it goes.
  Win32Accessible* accessible_ = nullptr;
};
