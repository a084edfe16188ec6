// X11EventTarget: an X window of the X11 back end, as the back end's message loop sees it.
#pragma once

#include <X11/Xlib.h>

// It takes the events the server sends it and paints on request.
class X11EventTarget {
 public:
  virtual ~X11EventTarget() = default;
  virtual void HandleEvent(const XEvent& event) = 0;
  virtual void Paint() {}
  // The display's resolution (Xft.dpi) changed from one number of pixels per inch to another.
  virtual void DpiChanged(int /*previous*/, int /*current*/) {}
};
