// The X11 back end: display connection, event routing, paints, timers, the message loop and the
// error box's modal loop.
#include "platform/x11/backend.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/x11/clipboard.h"
#include "platform/x11/fonts.h"
#include "platform/x11/messagebox.h"
#include "platform/x11/monitors.h"
#include "platform/x11/toplevel.h"
#include "platform/x11/window.h"

namespace {

// The session's end (the terminal or the session closing, a shut-down) stops the program at once,
// wherever it is, as a successful exit.
void EndAtOnce(int) {
  _exit(0);
}

void EndOnSessionSignals() {
  struct sigaction action {};
  action.sa_handler = EndAtOnce;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

// Requests that fail (a focus given to a window the window manager just unmapped, ...) change
// nothing that the program relies on; Xlib's default would end the program.
int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}

// The display going away is the session's end.
int EndWithDisplay(Display*) {
  _exit(0);
}

X11Atoms InternAtoms(Display* display) {
  const char* names[] = {"WM_PROTOCOLS",
                         "WM_DELETE_WINDOW",
                         "_MOTIF_WM_HINTS",
                         "_NET_WM_NAME",
                         "UTF8_STRING",
                         "_NET_ACTIVE_WINDOW",
                         "_NET_SUPPORTING_WM_CHECK",
                         "_NET_WM_WINDOW_TYPE",
                         "_NET_WM_WINDOW_TYPE_DIALOG",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_MODAL",
                         "_NET_WM_PID",
                         "CLIPBOARD",
                         "TARGETS"};
  Atom atoms[std::size(names)];
  XInternAtoms(display, const_cast<char**>(names), std::size(names), False, atoms);
  return {atoms[0], atoms[1], atoms[2], atoms[3],  atoms[4],  atoms[5],  atoms[6],
          atoms[7], atoms[8], atoms[9], atoms[10], atoms[11], atoms[12], atoms[13]};
}

constexpr int kDefaultDpi = 96;
// Ten times the normal resolution; no display is that dense, so a larger value is a mistake.
constexpr double kLargestDpi = 960;

// A number of pixels per inch, fractions rounded; the default for anything else.
int DpiFromText(const char* text) {
  char* end = nullptr;
  const double dpi = std::strtod(text, &end);
  while (end != text && std::isspace(static_cast<unsigned char>(*end))) {
    ++end;
  }
  if (end == text || *end != '\0' || !(dpi >= 1 && dpi <= kLargestDpi)) {
    return kDefaultDpi;
  }
  return static_cast<int>(std::lround(dpi));
}

// The resolution that the desktop gives its programs' fonts: the resource Xft.dpi among those
// that xrdb loaded on the server, the property RESOURCE_MANAGER of the root window as it is now
// (XResourceManagerString keeps it as the display was opened).
int XftDpi(Display* display, Window root) {
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char* resources = nullptr;
  constexpr long kMaxLongs = 1L << 20;
  const bool read =
      XGetWindowProperty(display, root, XA_RESOURCE_MANAGER, 0, kMaxLongs, False, XA_STRING, &type,
                         &format, &count, &remaining, &resources) == Success &&
      resources != nullptr;
  int dpi = kDefaultDpi;
  if (read) {
    XrmInitialize();
    // The database is ours and is destroyed here; the value points into it.
    XrmDatabase database = XrmGetStringDatabase(reinterpret_cast<const char*>(resources));
    char* valueType = nullptr;
    XrmValue value{};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &valueType, &value) &&
        value.addr != nullptr) {
      dpi = DpiFromText(value.addr);
    }
    XrmDestroyDatabase(database);
  }
  if (resources != nullptr) {
    XFree(resources);
  }
  return dpi;
}

}  // namespace

// Where a colour channel's bits go in a pixel of a true-colour visual, from the visual's mask.
X11Backend::ChannelPlace::ChannelPlace(unsigned long mask) {
  while (mask != 0 && !(mask & 1ul << shift)) {
    ++shift;
  }
  while (mask & 1ul << (shift + bits)) {
    ++bits;
  }
  bits = std::min(bits, 8);
}

unsigned long X11Backend::ChannelPlace::Place(unsigned value) const {
  return bits == 0 ? 0 : static_cast<unsigned long>(value >> (8 - bits)) << shift;
}

X11Backend::X11Backend() {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) {
    std::fprintf(stderr, "Cannot open the X display \"%s\".\n", XDisplayName(nullptr));
    std::exit(1);
  }
  XSetErrorHandler(IgnoreError);
  XSetIOErrorHandler(EndWithDisplay);
  EndOnSessionSignals();
  screen_ = DefaultScreen(display_);
  root_ = RootWindow(display_, screen_);
  atoms_ = InternAtoms(display_);
  // xrdb changes RESOURCE_MANAGER, and a desktop that changes its scale changes Xft.dpi there.
  XSelectInput(display_, root_, PropertyChangeMask);
  dpi_ = XftDpi(display_, root_);
  const Visual* visual = DefaultVisual(display_, screen_);
  red_ = ChannelPlace(visual->red_mask);
  green_ = ChannelPlace(visual->green_mask);
  blue_ = ChannelPlace(visual->blue_mask);
  fonts_ = std::make_unique<X11Fonts>(display_, screen_);
  clipboard_ = std::make_unique<X11Clipboard>(*this);
}

X11Backend::~X11Backend() {
  clipboard_.reset();
  fonts_.reset();
  XCloseDisplay(display_);
}

void X11Backend::SetApplicationTitle(const std::string& title) {
  title_ = title;
  for (Window window : topLevels_) {
    NameTopLevel(window);
  }
}

// The desktop's edge that a window is kept within is the primary monitor's.
backend::ScreenArea X11Backend::PrimaryScreen() {
  const backend::Rect monitor = PrimaryMonitor(display_, screen_);
  return {monitor.width, monitor.height, monitor.left, monitor.top,
          dpi_,          monitor.left,   monitor.top};
}

std::unique_ptr<backend::NativeWindow> X11Backend::CreateWindow(const backend::WindowParams& params,
                                                                backend::WindowEvents& events) {
  return std::make_unique<X11Window>(*this, params, events);
}

// The back end keeps every region it makes until a window takes it over (SetRegion) or the back
// end ends; the handle is the address of the description.
backend::RegionHandle X11Backend::CreateEllipticRegion(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) {
    return 0;
  }
  regions_.push_back(std::make_unique<EllipticRegion>(EllipticRegion{left, top, right, bottom}));
  return reinterpret_cast<backend::RegionHandle>(regions_.back().get());
}

std::unique_ptr<EllipticRegion> X11Backend::TakeRegion(backend::RegionHandle handle) {
  const auto kept = std::ranges::find_if(regions_, [handle](const auto& region) {
    return reinterpret_cast<backend::RegionHandle>(region.get()) == handle;
  });
  if (kept == regions_.end()) {
    return nullptr;
  }
  std::unique_ptr<EllipticRegion> region = std::move(*kept);
  regions_.erase(kept);
  return region;
}

void X11Backend::KeepRegion(std::unique_ptr<EllipticRegion> region) {
  regions_.push_back(std::move(region));
}

int X11Backend::StartTimer(unsigned intervalMs, backend::TimerEvents& events) {
  return timers_.Start(intervalMs, events);
}

void X11Backend::StopTimer(int id) {
  timers_.Stop(id);
}

void X11Backend::WaitAndDispatch(backend::LoopEvents& loop) {
  while (!DispatchOne(&loop)) {
    WaitForMessage();
  }
}

void X11Backend::DispatchPending(backend::LoopEvents& loop) {
  while (DispatchOne(&loop)) {
  }
}

void X11Backend::PostQuit() {
  ++quitsPosted_;
}

void X11Backend::ModalStep() {
  if (!DispatchOne(nullptr)) {
    WaitForMessage();
  }
}

// Its owner takes no input while the box is open and gets the focus back afterwards. A quit
// posted meanwhile stays queued for the loop that runs after the box.
void X11Backend::ShowErrorBox(const std::string& caption, const std::string& text,
                              backend::NativeWindow* owner) {
  auto* ownerWindow = static_cast<X11Window*>(owner);
  X11MessageBox box(*this, caption, text, ownerWindow ? ownerWindow->XWindow() : None);
  if (ownerWindow) {
    ownerWindow->Disable(box.XWindow());
  }
  box.Show();
  while (!box.Dismissed()) {
    ModalStep();
  }
  if (ownerWindow) {
    ownerWindow->Enable();
    Activate(ownerWindow->XWindow());
  }
}

unsigned long X11Backend::PixelOf(backend::Colour colour) const {
  return red_.Place(backend::RedOf(colour)) | green_.Place(backend::GreenOf(colour)) |
         blue_.Place(backend::BlueOf(colour));
}

void X11Backend::Register(Window window, X11EventTarget& target) {
  targets_[window] = &target;
}

void X11Backend::Unregister(Window window) {
  const auto target = targets_.find(window);
  if (target == targets_.end()) {
    return;
  }
  std::erase(paintQueue_, target->second);
  std::erase(topLevels_, window);
  targets_.erase(target);
}

void X11Backend::RequestPaint(X11EventTarget& target) {
  if (std::ranges::find(paintQueue_, &target) == paintQueue_.end()) {
    paintQueue_.push_back(&target);
  }
}

void X11Backend::Activate(Window window) {
  if (!WindowManagerRunning()) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    return;
  }
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type = atoms_.netActiveWindow;
  request.xclient.format = 32;
  request.xclient.data.l[0] = 1;  // the request comes from an application
  request.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
}

void X11Backend::AddTopLevel(Window window) {
  topLevels_.push_back(window);
  NameTopLevel(window);
}

void X11Backend::NameTopLevel(Window window) const {
  SetWindowTitle(display_, window, atoms_, title_);
  XClassHint hint{const_cast<char*>(program_invocation_short_name),
                  const_cast<char*>(title_.c_str())};
  XSetClassHint(display_, window, &hint);
}

// In the order of a Windows message queue: input and other events, the quit, paints, timers.
bool X11Backend::DispatchOne(backend::LoopEvents* loop) {
  if (DispatchXEvent()) {
    return true;
  }
  if (loop != nullptr && quitsPosted_ > 0) {
    --quitsPosted_;
    loop->QuitReceived();
    return true;
  }
  return DispatchPaint() || DispatchTimer();
}

bool X11Backend::DispatchXEvent() {
  if (XPending(display_) == 0) {
    return false;
  }
  XEvent event;
  XNextEvent(display_, &event);
  if (event.type == PropertyNotify && event.xproperty.window == root_ &&
      event.xproperty.atom == XA_RESOURCE_MANAGER) {
    FollowXftDpi();
    return true;
  }
  if (const auto target = targets_.find(event.xany.window); target != targets_.end()) {
    target->second->HandleEvent(event);
  }
  return true;
}

// Every window of the back end learns of a new resolution; a copy of the list, as a window may
// make or end windows meanwhile.
void X11Backend::FollowXftDpi() {
  const int previous = dpi_;
  dpi_ = XftDpi(display_, root_);
  if (dpi_ == previous) {
    return;
  }
  std::vector<X11EventTarget*> targets;
  for (const auto& [window, target] : targets_) {
    targets.push_back(target);
  }
  for (X11EventTarget* target : targets) {
    if (std::ranges::find(targets_, target, [](const auto& entry) { return entry.second; }) !=
        targets_.end()) {
      target->DpiChanged(previous, dpi_);
    }
  }
}

bool X11Backend::DispatchPaint() {
  if (paintQueue_.empty()) {
    return false;
  }
  X11EventTarget* target = paintQueue_.front();
  paintQueue_.erase(paintQueue_.begin());
  target->Paint();
  return true;
}

bool X11Backend::DispatchTimer() {
  backend::TimerEvents* due = timers_.TakeDue();
  if (due == nullptr) {
    return false;
  }
  due->Tick();
  return true;
}

// Sleeps until the server sends something or the next timer is due.
void X11Backend::WaitForMessage() {
  if (XPending(display_) > 0) {
    return;
  }
  pollfd connection{ConnectionNumber(display_), POLLIN, 0};
  const int timeout = timers_.MillisecondsToNext().value_or(-1);
  while (poll(&connection, 1, timeout) < 0 && errno == EINTR) {
  }
}

// A window manager that follows the EWMH names its check window on the root.
bool X11Backend::WindowManagerRunning() const {
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char* data = nullptr;
  const bool present =
      XGetWindowProperty(display_, root_, atoms_.netSupportingWmCheck, 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &remaining, &data) == Success &&
      count == 1;
  if (data != nullptr) {
    XFree(data);
  }
  return present;
}

backend::Backend& backend::PlatformBackend() {
  static X11Backend instance;
  return instance;
}
