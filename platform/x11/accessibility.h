// X11Accessibility: the back end's windows on the desktop's accessibility bus, through the module
// of platform/atk, which is loaded only when the desktop announces that bus; without it the
// program loads neither ATK nor GLib.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>

#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/x11/accessibility_bridge.h"

class X11Accessibility {
 public:
  X11Accessibility(Display* display, Window root) : display_(display), root_(root) {}

  // The window's tree on the bus; null when there is no bus or no module to reach it with.
  std::unique_ptr<AccessibleWindowBridge> AddWindow(const std::string& applicationName,
                                                    backend::WindowEvents& events);
  // Waits until the display's connection is readable, the module's work is ready or the time
  // (-1: none) has passed, and dispatches the module's work.
  void Wait(int displayFd, int timeoutMs);
  void DispatchPending();

 private:
  AccessibilityBridge* Bridge(const std::string& applicationName);
  bool BusAnnounced() const;
  bool RootPropertySet() const;

  Display* display_;
  Window root_;
  bool started_ = false;
  AccessibilityBridge* bridge_ = nullptr;  // the module's, never freed: the module stays loaded
};
