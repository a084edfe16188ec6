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

// Xlib takes the items of a 32-bit property as longs, whatever their size: on a 64-bit system the
// whole value would take twice the room of the pixels. It goes to the server in pieces instead,
// before the window is shown, when the window manager does not yet read it.
void SetWindowIcon(Display* display, Window window, const X11Atoms& atoms,
                   const std::vector<ArgbImage>& images) {
  constexpr std::size_t kPieceSize = 4096;
  std::vector<unsigned long> piece;
  piece.reserve(kPieceSize);
  int mode = PropModeReplace;
  const auto send = [&] {
    XChangeProperty(display, window, atoms.netWmIcon, XA_CARDINAL, 32, mode,
                    reinterpret_cast<const unsigned char*>(piece.data()),
                    static_cast<int>(piece.size()));
    mode = PropModeAppend;
    piece.clear();
  };
  const auto add = [&](unsigned long item) {
    piece.push_back(item);
    if (piece.size() == kPieceSize) {
      send();
    }
  };
  for (const ArgbImage& image : images) {
    add(static_cast<unsigned long>(image.width));
    add(static_cast<unsigned long>(image.height));
    for (const std::uint32_t pixel : image.pixels) {
      add(pixel);
    }
  }
  if (!piece.empty()) {
    send();
  }
}
