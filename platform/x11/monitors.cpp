// The primary monitor of the X11 back end, from RandR's monitor list or from Xinerama.
#include "platform/x11/monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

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

}  // namespace

backend::Rect PrimaryMonitor(Display* display, int screen) {
  if (const auto primary = RandrPrimaryMonitor(display, RootWindow(display, screen))) {
    return *primary;
  }
  if (const auto first = FirstXineramaScreen(display)) {
    return *first;
  }
  return {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}
