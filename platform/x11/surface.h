// X11Surface: a top-level window of the X11 back end with the back buffer that it is painted
// through, the GC and the Xft draw of that buffer.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include "platform/backend.h"
#include "platform/x11/context.h"

class X11Surface {
 public:
  // An unmapped window at the frame on the root, whose events go to the target.
  X11Surface(X11Context& context, const backend::Rect& frame, backend::Colour background,
             long eventMask, X11EventTarget& target);
  ~X11Surface();
  X11Surface(const X11Surface&) = delete;
  X11Surface& operator=(const X11Surface&) = delete;

  Window XWindow() const { return window_; }
  // The window's place on the root and its size, as last given.
  const backend::Rect& Frame() const { return frame_; }
  int Width() const { return frame_.width; }
  int Height() const { return frame_.height; }
  Pixmap BackBuffer() const { return backBuffer_; }
  GC Gc() const { return gc_; }
  XftDraw* Draw() const { return draw_; }

  // Moves the window and gives it a back buffer of its new size, to be drawn anew.
  void MoveResize(const backend::Rect& frame);
  // Fills the box of the back buffer with the colour.
  void Fill(const backend::Rect& box, backend::Colour colour);
  // Copies the back buffer to the window: all of it, or the box of it.
  void Present();
  void Present(const backend::Rect& box);

 private:
  Pixmap CreateBackBuffer() const;

  X11Context& context_;
  Display* display_;
  backend::Rect frame_;
  Window window_;
  Pixmap backBuffer_;  // the window's picture, drawn in full, then copied; owned
  GC gc_;              // owned; serves any pixmap of the window's depth
  XftDraw* draw_;      // owned, on backBuffer_
};
