// Window-manager properties of top-level windows (ICCCM and EWMH).
#include "platform/x11/toplevel.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

namespace {

void AcceptFocus(Display* display, Window window) {
  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint | StateHint;
  hints->input = True;
  hints->initial_state = NormalState;
  XSetWMHints(display, window, hints);
  XFree(hints);
}

}  // namespace

void FixPlaceAndSize(Display* display, Window window, const backend::Rect& frame) {
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition | PPosition | PMinSize | PMaxSize;
  hints->x = frame.left;
  hints->y = frame.top;
  hints->min_width = hints->max_width = frame.width;
  hints->min_height = hints->max_height = frame.height;
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
}

void SetTopLevelHints(Display* display, Window window, const X11Atoms& atoms,
                      const backend::Rect& frame) {
  FixPlaceAndSize(display, window, frame);
  AcceptFocus(display, window);
  Atom protocols = atoms.wmDeleteWindow;
  XSetWMProtocols(display, window, &protocols, 1);
  const long pid = getpid();
  XChangeProperty(display, window, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
}

void SetWindowTitle(Display* display, Window window, const X11Atoms& atoms,
                    const std::string& title) {
  const auto bytes = reinterpret_cast<const unsigned char*>(title.data());
  const int length = static_cast<int>(title.size());
  XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes, length);
  XChangeProperty(display, window, atoms.netWmName, atoms.utf8String, 8, PropModeReplace, bytes,
                  length);
}

// Xlib takes the items of a 32-bit property as longs, whatever their size.
std::vector<unsigned long> IconProperty(const std::vector<ArgbImage>& images) {
  std::vector<unsigned long> property;
  for (const ArgbImage& image : images) {
    property.push_back(static_cast<unsigned long>(image.width));
    property.push_back(static_cast<unsigned long>(image.height));
    property.insert(property.end(), image.pixels.begin(), image.pixels.end());
  }
  return property;
}

void SetWindowIcon(Display* display, Window window, const X11Atoms& atoms,
                   const std::vector<unsigned long>& icon) {
  if (icon.empty()) {
    return;
  }
  XChangeProperty(display, window, atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(icon.data()),
                  static_cast<int>(icon.size()));
}
