// The primary monitor of the X11 back end, from RandR's monitor list or from Xinerama.
#include "platform/x11/monitors.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <optional>

namespace {

// RandR 1.5 marks one monitor primary; servers without the extension or without a primary
// monitor give none.
std::optional<backend::Rect> RandrPrimaryMonitor(Display* display, Window root) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
      !XRRQueryVersion(display, &major, &minor) || major * 100 + minor < 105) {
    return std::nullopt;
  }
  int count = 0;
  // The list is ours and freed here.
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  std::optional<backend::Rect> primary;
  for (int i = 0; i < count; ++i) {
    if (monitors[i].primary) {
      primary = backend::Rect{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
    }
  }
  if (monitors != nullptr) {
    XRRFreeMonitors(monitors);
  }
  return primary;
}

std::optional<backend::Rect> FirstXineramaScreen(Display* display) {
  int eventBase = 0, errorBase = 0;
  if (!XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display)) {
    return std::nullopt;
  }
  int count = 0;
  // The list is ours and freed here.
  XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
  std::optional<backend::Rect> first;
  if (screens != nullptr && count > 0) {
    first = backend::Rect{screens[0].x_org, screens[0].y_org, screens[0].width, screens[0].height};
  }
  if (screens != nullptr) {
    XFree(screens);
  }
  return first;
}

// The first desktop's work area, where a window manager gives one.
std::optional<backend::Rect> WorkArea(Display* display, Window root) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const Atom workArea = XInternAtom(display, "_NET_WORKAREA", False);
  std::optional<backend::Rect> area;
  if (XGetWindowProperty(display, root, workArea, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &remaining, &data) == Success &&
      format == 32 && count == 4) {
    // Format 32 properties come as longs.
    const auto* values = reinterpret_cast<const long*>(data);
    area = backend::Rect{static_cast<int>(values[0]), static_cast<int>(values[1]),
                         static_cast<int>(values[2]), static_cast<int>(values[3])};
  }
  if (data != nullptr) {
    XFree(data);
  }
  return area;
}

}  // namespace

backend::Rect PrimaryWorkArea(Display* display, int screen) {
  backend::Rect area = PrimaryMonitor(display, screen);
  if (const auto work = WorkArea(display, RootWindow(display, screen))) {
    const int right = std::min(area.left + area.width, work->left + work->width);
    const int bottom = std::min(area.top + area.height, work->top + work->height);
    area.left = std::max(area.left, work->left);
    area.top = std::max(area.top, work->top);
    area.width = std::max(right - area.left, 0);
    area.height = std::max(bottom - area.top, 0);
  }
  return area;
}

backend::Rect PrimaryMonitor(Display* display, int screen) {
  if (const auto primary = RandrPrimaryMonitor(display, RootWindow(display, screen))) {
    return *primary;
  }
  if (const auto first = FirstXineramaScreen(display)) {
    return *first;
  }
  return {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}
