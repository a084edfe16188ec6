// Window outlines through the X Shape extension.
#include "platform/x11/region.h"

#include <X11/extensions/shape.h>

bool ApplyShape(Display* display, Window window, unsigned width, unsigned height,
                const EllipticRegion& region) {
  int eventBase = 0, errorBase = 0;
  if (!XShapeQueryExtension(display, &eventBase, &errorBase)) {
    return false;
  }
  // A 1-bit mask of the window's size, set inside the ellipse. The server copies it into the
  // window's shape, so the mask is freed right after.
  const Pixmap mask = XCreatePixmap(display, window, width, height, 1);
  const GC gc = XCreateGC(display, mask, 0, nullptr);
  XSetForeground(display, gc, 0);
  XFillRectangle(display, mask, gc, 0, 0, width, height);
  XSetForeground(display, gc, 1);
  XFillArc(display, mask, gc, region.left, region.top, region.right - region.left,
           region.bottom - region.top, 0, 360 * 64);
  XShapeCombineMask(display, window, ShapeBounding, 0, 0, mask, ShapeSet);
  XShapeCombineMask(display, window, ShapeInput, 0, 0, mask, ShapeSet);
  XFreeGC(display, gc);
  XFreePixmap(display, mask);
  return true;
}
