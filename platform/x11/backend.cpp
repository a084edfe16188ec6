// The X11 back end: the display connection opened, windows and regions made, timers, the message
// loop and the error box's modal loop.
#include "platform/x11/backend.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pack/format.h"
#include "platform/system.h"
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

// The connection, and how the program ends with it and with the session.
Display* OpenDisplay() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = XDisplayName(nullptr);  // $DISPLAY, or "" when that is unset
    if (*name == '\0') {
      std::fputs("Cannot open the X display: no display is set (DISPLAY is empty).\n", stderr);
    } else {
      std::fprintf(stderr, "Cannot open the X display \"%s\".\n", name);
    }
    std::exit(1);
  }
  XSetErrorHandler(IgnoreError);
  XSetIOErrorHandler(EndWithDisplay);
  EndOnSessionSignals();
  return display;
}

}  // namespace

X11Backend::X11Backend()
    : context_(OpenDisplay()), accessibility_(context_.XDisplay(), context_.Root()) {
  // xrdb changes RESOURCE_MANAGER, and a desktop that changes its scale changes Xft.dpi there.
  XSelectInput(context_.XDisplay(), context_.Root(), PropertyChangeMask);
  dpi_ = XftDpi(context_.XDisplay(), context_.Root());
}

void X11Backend::SetApplicationTitle(const std::string& title) {
  title_ = title;
  context_.SetApplicationTitle(title);
}

// The resource is the icon's .ico file, which the window manager is given as pixels. An icon
// whose record points outside the program is damage of no use to the pack: the window goes
// without an icon, as without a logo. It is decoded only when a window is named, which comes
// after the layout has armed the run's timer.
void X11Backend::SetApplicationIcon(const std::string& resourceName) {
  std::unique_ptr<PayloadResource> file;
  try {
    file = PlatformSystem().FindPayloadResource(resourceName, kIconType);
  } catch (const MisplacedResource&) {
    return;
  }
  if (file != nullptr) {
    context_.SetApplicationIcon(file->Bytes());
    iconFile_ = std::move(file);
  }
}

// The desktop's edge that a window is kept within is the primary monitor's.
backend::ScreenArea X11Backend::PrimaryScreen() {
  const backend::Rect monitor = PrimaryMonitor(context_.XDisplay(), context_.Screen());
  return {monitor.width, monitor.height, monitor.left, monitor.top,
          dpi_,          monitor.left,   monitor.top};
}

std::unique_ptr<backend::NativeWindow> X11Backend::CreateWindow(const backend::WindowParams& params,
                                                                backend::WindowEvents& events) {
  auto window = std::make_unique<X11Window>(
      context_, [this] { ModalStep(); }, params, events);
  window->SetAccessible(accessibility_.AddWindow(title_, events));
  return window;
}

backend::RegionHandle X11Backend::CreateEllipticRegion(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) {
    return 0;
  }
  return context_.KeepRegion(
      std::make_unique<EllipticRegion>(EllipticRegion{left, top, right, bottom}));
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

// The accessibility bus's messages too, so that a reader is answered during a long run.
void X11Backend::DispatchPending(backend::LoopEvents& loop) {
  while (DispatchOne(&loop)) {
  }
  accessibility_.DispatchPending();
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
  X11MessageBox box(context_, caption, text, ownerWindow ? ownerWindow->XWindow() : None);
  if (ownerWindow) {
    ownerWindow->Disable(box.XWindow());
  }
  box.Show();
  while (!box.Dismissed()) {
    ModalStep();
  }
  if (ownerWindow) {
    ownerWindow->Enable();
    context_.Activate(ownerWindow->XWindow());
  }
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
  return context_.PaintNext() || DispatchTimer();
}

bool X11Backend::DispatchXEvent() {
  Display* display = context_.XDisplay();
  if (XPending(display) == 0) {
    return false;
  }
  XEvent event;
  XNextEvent(display, &event);
  if (event.type == PropertyNotify && event.xproperty.window == context_.Root() &&
      event.xproperty.atom == XA_RESOURCE_MANAGER) {
    FollowXftDpi();
    return true;
  }
  context_.Deliver(event);
  return true;
}

// Every window of the back end learns of a new resolution.
void X11Backend::FollowXftDpi() {
  const int previous = dpi_;
  dpi_ = XftDpi(context_.XDisplay(), context_.Root());
  if (dpi_ != previous) {
    context_.TellDpiChanged(previous, dpi_);
  }
}

bool X11Backend::DispatchTimer() {
  backend::TimerEvents* due = timers_.TakeDue();
  if (due == nullptr) {
    return false;
  }
  due->Tick();
  return true;
}

// Sleeps until the server sends something, the next timer is due or a message of the
// accessibility bus arrives, which is dispatched then.
void X11Backend::WaitForMessage() {
  Display* display = context_.XDisplay();
  if (XPending(display) > 0) {
    return;
  }
  accessibility_.Wait(ConnectionNumber(display), timers_.MillisecondsToNext().value_or(-1));
}

backend::Backend& backend::PlatformBackend() {
  static X11Backend instance;
  return instance;
}
