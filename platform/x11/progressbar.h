// X11ProgressBar: a smooth horizontal progress bar in the classic flat look, a child window.
#pragma once

#include <X11/Xlib.h>

#include "platform/backend.h"
#include "platform/x11/context.h"

class X11ProgressBar : public backend::NativeProgressBar, private X11EventTarget {
 public:
  X11ProgressBar(X11Context& context, Window parent, const backend::Rect& box);
  ~X11ProgressBar() override;
  X11ProgressBar(const X11ProgressBar&) = delete;
  X11ProgressBar& operator=(const X11ProgressBar&) = delete;

  void SetRange(int minimum, int maximum) override;
  void SetPosition(int position) override;
  void SetVisible(bool visible) override;
  void SetBounds(const backend::Rect& box) override;

 private:
  void HandleEvent(const XEvent& event) override;
  void Paint() override;
  void FillBox(backend::Colour colour, int left, int top, int width, int height);
  int FilledWidth(int trackWidth) const;

  X11Context& context_;
  Display* display_;
  Window window_;
  GC gc_;  // owned
  int width_, height_;
  int minimum_ = 0, maximum_ = 100, position_ = 0;
};
