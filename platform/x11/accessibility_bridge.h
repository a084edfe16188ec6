// What the X11 back end and its accessibility module (platform/atk, loaded with dlopen only when
// the desktop's accessibility bus is announced) give each other: one interface each way, built
// by the same compiler into the program and into the module.
#pragma once

#include <poll.h>

#include <cstddef>
#include <memory>

#include "platform/backend.h"

// One window's tree on the accessibility bus; gone from the bus with the object.
class AccessibleWindowBridge {
 public:
  virtual ~AccessibleWindowBridge() = default;
  virtual void Changed(std::size_t child, backend::AccessibleChange change) = 0;
};

// The module's side of the loop: its sources' files are waited on beside the display's, and its
// work is dispatched at each step of the back end's loop.
class AccessibilityBridge {
 public:
  virtual ~AccessibilityBridge() = default;
  // The window's tree, read through events whenever a reader asks; actions are delivered later
  // from the loop, never from within the call that asked for them.
  virtual std::unique_ptr<AccessibleWindowBridge> AddWindow(backend::WindowEvents& events) = 0;
  // The files to wait on (at most capacity) and how long to wait at most (-1: no limit); the
  // count of files given.
  virtual int PrepareWait(pollfd* fds, int capacity, int* timeoutMs) = 0;
  // Takes what the wait returned for those files, and dispatches what is ready.
  virtual void FinishWait(const pollfd* fds, int count) = 0;
  // Dispatches what is ready without waiting.
  virtual void DispatchPending() = 0;
};

// The module's one exported function: the bridge brought up on the bus, the application named
// so; null when the bus cannot be reached. Called once.
extern "C" AccessibilityBridge* StartAccessibilityBridge(const char* applicationName);
constexpr const char* kStartAccessibilityBridge = "StartAccessibilityBridge";
