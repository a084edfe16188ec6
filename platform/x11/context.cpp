// The shared state of the X11 back end: the connection and what hangs on it, the registry of
// windows, the paint queue, the kept regions, focus and the names of top-level windows.
#include "platform/x11/context.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <errno.h>

#include <algorithm>

#include "platform/x11/clipboard.h"
#include "platform/x11/fonts.h"
#include "platform/x11/toplevel.h"

// Where a colour channel's bits go in a pixel of a true-colour visual, from the visual's mask.
X11Context::ChannelPlace::ChannelPlace(unsigned long mask) {
  while (mask != 0 && !(mask & 1ul << shift)) {
    ++shift;
  }
  while (mask & 1ul << (shift + bits)) {
    ++bits;
  }
  bits = std::min(bits, 8);
}

unsigned long X11Context::ChannelPlace::Place(unsigned value) const {
  return bits == 0 ? 0 : static_cast<unsigned long>(value >> (8 - bits)) << shift;
}

X11Context::X11Context(Display* display)
    : display_(display),
      screen_(DefaultScreen(display)),
      root_(RootWindow(display, screen_)),
      atoms_(InternAtoms(display)) {
  const Visual* visual = DefaultVisual(display_, screen_);
  red_ = ChannelPlace(visual->red_mask);
  green_ = ChannelPlace(visual->green_mask);
  blue_ = ChannelPlace(visual->blue_mask);
  fonts_ = std::make_unique<X11Fonts>(display_, screen_);
  clipboard_ = std::make_unique<X11Clipboard>(display_, root_, atoms_);
  Register(clipboard_->Owner(), *clipboard_);
}

X11Context::~X11Context() {
  clipboard_.reset();
  fonts_.reset();
  XCloseDisplay(display_);
}

unsigned long X11Context::PixelOf(backend::Colour colour) const {
  return red_.Place(backend::RedOf(colour)) | green_.Place(backend::GreenOf(colour)) |
         blue_.Place(backend::BlueOf(colour));
}

void X11Context::Register(Window window, X11EventTarget& target) {
  targets_[window] = &target;
}

void X11Context::Unregister(Window window) {
  const auto target = targets_.find(window);
  if (target == targets_.end()) {
    return;
  }
  std::erase(paintQueue_, target->second);
  std::erase(topLevels_, window);
  targets_.erase(target);
}

void X11Context::Deliver(const XEvent& event) {
  if (const auto target = targets_.find(event.xany.window); target != targets_.end()) {
    target->second->HandleEvent(event);
  }
}

// To every window; over a copy of the list, as a window may make or end windows meanwhile.
void X11Context::TellDpiChanged(int previous, int current) {
  std::vector<X11EventTarget*> targets;
  for (const auto& [window, target] : targets_) {
    targets.push_back(target);
  }
  for (X11EventTarget* target : targets) {
    if (std::ranges::find(targets_, target, [](const auto& entry) { return entry.second; }) !=
        targets_.end()) {
      target->DpiChanged(previous, current);
    }
  }
}

void X11Context::RequestPaint(X11EventTarget& target) {
  if (std::ranges::find(paintQueue_, &target) == paintQueue_.end()) {
    paintQueue_.push_back(&target);
  }
}

bool X11Context::PaintNext() {
  if (paintQueue_.empty()) {
    return false;
  }
  X11EventTarget* target = paintQueue_.front();
  paintQueue_.erase(paintQueue_.begin());
  target->Paint();
  return true;
}

// The context keeps every region until a window takes it over (SetRegion) or the back end ends;
// the handle is the address of the description.
backend::RegionHandle X11Context::KeepRegion(std::unique_ptr<EllipticRegion> region) {
  regions_.push_back(std::move(region));
  return reinterpret_cast<backend::RegionHandle>(regions_.back().get());
}

std::unique_ptr<EllipticRegion> X11Context::TakeRegion(backend::RegionHandle handle) {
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

// A window manager that follows the EWMH names its check window on the root.
bool X11Context::WindowManagerRunning() const {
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

void X11Context::Activate(Window window) {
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

// The icon is decoded for each window that is named, rather than kept decoded: the images of the
// program's icon take a quarter of a megabyte, and a window is named but once or twice a run.
void X11Context::AddTopLevel(Window window) {
  topLevels_.push_back(window);
  NameTopLevel(window);
  SetWindowIcon(display_, window, atoms_, DecodeIconImages(iconFile_));
}

void X11Context::SetApplicationTitle(const std::string& title) {
  title_ = title;
  for (Window window : topLevels_) {
    NameTopLevel(window);
  }
}

void X11Context::SetApplicationIcon(std::span<const unsigned char> iconFile) {
  iconFile_ = iconFile;
  if (topLevels_.empty()) {
    return;
  }
  const std::vector<ArgbImage> images = DecodeIconImages(iconFile_);
  for (Window window : topLevels_) {
    SetWindowIcon(display_, window, atoms_, images);
  }
}

void X11Context::NameTopLevel(Window window) const {
  SetWindowTitle(display_, window, atoms_, title_);
  XClassHint hint{const_cast<char*>(program_invocation_short_name),
                  const_cast<char*>(title_.c_str())};
  XSetClassHint(display_, window, &hint);
}
