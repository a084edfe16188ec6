// EllipticRegion: the X11 form of a window outline, applied as the window's shape.
#pragma once

#include <X11/Xlib.h>

// An ellipse inscribed in a box of window coordinates (right and bottom exclusive).
struct EllipticRegion {
  int left, top, right, bottom;
};

// Makes the ellipse the shape of the window of that size: its bounding and input shape: outside it
// the window is neither drawn nor hit, and what lies beneath shows and takes the clicks. False
// without the Shape extension.
bool ApplyShape(Display* display, Window window, unsigned width, unsigned height,
                const EllipticRegion& region);
