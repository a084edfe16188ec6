// The accessibility bus found, the module that reaches it loaded from beside the program, and its
// main loop's files waited on with the display's.
#include "platform/x11/accessibility.h"

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/x11/accessibility_status.h"

namespace {

// The module's file, in the folder of the program's own file.
std::string ModulePath() {
  std::vector<char> path(4096);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
    return {};
  }
  const std::string program(path.data(), static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/') + 1) + ACCESSIBILITY_MODULE_FILE;
}

// The earlier of two time limits, -1 standing for none.
int EarlierTimeout(int first, int second) {
  if (first < 0) {
    return second;
  }
  return second < 0 ? first : std::min(first, second);
}

}  // namespace

// As the AT-SPI library itself finds the bus: its address in the environment, or the property
// that the bus launcher of an X session sets on the root window (whenever it runs); or, as a
// Wayland desktop (Debian 12's GNOME) announces it to the X programs on its Xwayland, the
// launcher on the session bus with its status saying that accessibility is on.
bool X11Accessibility::BusAnnounced() const {
  const char* address = std::getenv("AT_SPI_BUS_ADDRESS");
  return (address != nullptr && *address != '\0') || RootPropertySet() || AccessibilityStatusOn();
}

bool X11Accessibility::RootPropertySet() const {
  const Atom busAtom = XInternAtom(display_, "AT_SPI_BUS", True);
  if (busAtom == None) {
    return false;
  }
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char* value = nullptr;
  const bool announced =
      XGetWindowProperty(display_, root_, busAtom, 0, 1024, False, AnyPropertyType, &type, &format,
                         &count, &remaining, &value) == Success &&
      count > 0;
  if (value != nullptr) {
    XFree(value);
  }
  return announced;
}

// Tried once, at the first window. A module that cannot be loaded leaves the program as it is
// without a bus, with a word on the standard error since the desktop expected a reader to work.
AccessibilityBridge* X11Accessibility::Bridge(const std::string& applicationName) {
  if (started_) {
    return bridge_;
  }
  started_ = true;
  if (!BusAnnounced()) {
    return nullptr;
  }
  const std::string path = ModulePath();
  // Never closed: its objects and GLib's types live until the program ends.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto start = module ? reinterpret_cast<decltype(&StartAccessibilityBridge)>(
                                  dlsym(module, kStartAccessibilityBridge))
                            : nullptr;
  if (start == nullptr) {
    std::fprintf(stderr, "No accessibility: %s\n", dlerror());
    return nullptr;
  }
  bridge_ = start(applicationName.c_str());
  return bridge_;
}

std::unique_ptr<AccessibleWindowBridge> X11Accessibility::AddWindow(
    const std::string& applicationName, backend::WindowEvents& events) {
  AccessibilityBridge* bridge = Bridge(applicationName);
  return bridge ? bridge->AddWindow(events) : nullptr;
}

void X11Accessibility::Wait(int displayFd, int timeoutMs) {
  constexpr int kModuleFds = 16;
  pollfd fds[1 + kModuleFds] = {{displayFd, POLLIN, 0}};
  int moduleTimeout = -1;
  const int moduleCount = bridge_ ? bridge_->PrepareWait(fds + 1, kModuleFds, &moduleTimeout) : 0;
  const int timeout = EarlierTimeout(timeoutMs, moduleTimeout);
  while (poll(fds, static_cast<nfds_t>(1 + moduleCount), timeout) < 0 && errno == EINTR) {
  }
  if (bridge_) {
    bridge_->FinishWait(fds + 1, moduleCount);
  }
}

void X11Accessibility::DispatchPending() {
  if (bridge_) {
    bridge_->DispatchPending();
  }
}
