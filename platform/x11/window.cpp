// The frameless top-level window of the X11 back end: creation with its window-manager hints,
// painting through a back buffer, mouse, keys, focus and close requests, and the move with the
// pointer.
#include "platform/x11/window.h"

#include <X11/keysym.h>

#include <optional>
#include <utility>

#include "platform/x11/canvas.h"
#include "platform/x11/fonts.h"
#include "platform/x11/progressbar.h"
#include "platform/x11/toplevel.h"

namespace {

constexpr long kWindowEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                               PointerMotionMask | KeyPressMask | FocusChangeMask |
                               StructureNotifyMask;

// _MOTIF_WM_HINTS with only the decorations field set, and set to none: no title bar, no border.
void RemoveDecorations(Display* display, Window window, Atom motifWmHints) {
  constexpr long kDecorationsFlag = 1L << 1;
  const long hints[5] = {kDecorationsFlag, 0, 0, 0, 0};
  XChangeProperty(display, window, motifWmHints, motifWmHints, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
}

std::optional<backend::MouseButton> MouseButtonOf(unsigned button) {
  switch (button) {
    case Button1:
      return backend::MouseButton::left;
    case Button2:
      return backend::MouseButton::middle;
    case Button3:
      return backend::MouseButton::right;
    default:
      return std::nullopt;  // the wheel and extra buttons
  }
}

unsigned ShiftFlagOf(backend::MouseButton button) {
  switch (button) {
    case backend::MouseButton::left:
      return backend::leftButton;
    case backend::MouseButton::right:
      return backend::rightButton;
    case backend::MouseButton::middle:
      return backend::middleButton;
  }
  return 0;
}

unsigned ShiftFlagsOf(unsigned state) {
  unsigned flags = 0;
  if (state & ShiftMask)
    flags |= backend::shiftKey;
  if (state & Mod1Mask)
    flags |= backend::altKey;
  if (state & ControlMask)
    flags |= backend::ctrlKey;
  if (state & Button1Mask)
    flags |= backend::leftButton;
  if (state & Button2Mask)
    flags |= backend::middleButton;
  if (state & Button3Mask)
    flags |= backend::rightButton;
  return flags;
}

// The keys that the form acts on.
std::optional<backend::Key> KeyOf(KeySym symbol) {
  switch (symbol) {
    case XK_Escape:
      return backend::Key::escape;
    case XK_Return:
    case XK_KP_Enter:
      return backend::Key::enter;
    case XK_space:
      return backend::Key::space;
    default:
      return std::nullopt;
  }
}

// A focus change of the window itself, not one that follows the pointer or a keyboard grab.
bool IsWindowFocus(const XFocusChangeEvent& focus) {
  return (focus.mode == NotifyNormal || focus.mode == NotifyWhileGrabbed) &&
         focus.detail != NotifyPointer;
}

}  // namespace

// The window text (params.text) goes nowhere: there is no title bar, and the task bar shows the
// application title, which names every top-level window of the back end.
X11Window::X11Window(X11Context& context, std::function<void()> modalStep,
                     const backend::WindowParams& params, backend::WindowEvents& events)
    : context_(context),
      modalStep_(std::move(modalStep)),
      events_(events),
      display_(context.XDisplay()),
      background_(params.background),
      surface_(context, {params.left, params.top, params.clientWidth, params.clientHeight},
               params.background, kWindowEvents, *this),
      window_(surface_.XWindow()),
      renderBox_(WholeWindow()) {
  const X11Atoms& atoms = context.Atoms();
  RemoveDecorations(display_, window_, atoms.motifWmHints);
  SetTopLevelHints(display_, window_, atoms, surface_.Frame());
  context.AddTopLevel(window_);
}

X11Window::~X11Window() = default;

// The window manager holds the window at the size in its hints, so they change first.
void X11Window::SetBounds(const backend::Rect& screenRect) {
  FixPlaceAndSize(display_, window_, screenRect);
  surface_.MoveResize(screenRect);
  RequestRender(WholeWindow());
}

// The region passes to the window only when the shape is applied; otherwise the back end keeps it.
bool X11Window::SetRegion(backend::RegionHandle region, bool redraw) {
  std::unique_ptr<EllipticRegion> outline = context_.TakeRegion(region);
  if (!outline) {
    return false;
  }
  if (!ApplyShape(display_, window_, static_cast<unsigned>(surface_.Width()),
                  static_cast<unsigned>(surface_.Height()), *outline)) {
    context_.KeepRegion(std::move(outline));
    return false;
  }
  region_ = std::move(outline);
  if (redraw) {
    RequestRender(WholeWindow());
  }
  return true;
}

// The focus can be given only to a viewable window, so it is asked for once the window is mapped.
void X11Window::ShowAsStarted() {
  activateOnMap_ = true;
  XMapRaised(display_, window_);
}

void X11Window::Invalidate(const backend::Rect& box) {
  RequestRender(box);
}

// With the font that the canvas draws the text in; no font, no text drawn.
int X11Window::TextWidth(const std::string& text, const backend::Font& font) {
  const X11Font* x11Font = context_.Fonts().Get(font.face, font.pixelHeight);
  if (x11Font == nullptr) {
    return IsSymbolFace(font.face) ? DrawnSymbolsWidth(text, font) : 0;
  }
  return ::TextWidth(display_, *x11Font, text);
}

void X11Window::CaptureMouse() {
  XGrabPointer(display_, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
               GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
}

void X11Window::ReleaseCapture() {
  XUngrabPointer(display_, CurrentTime);
}

// A modal loop with the pointer grabbed: every move of the pointer moves the window by as much,
// until the left button is released. Everything else is dispatched meanwhile. The move starts
// where the event being handled left the pointer: the moves and the release that follow it may
// already wait in the queue, as they do when input comes faster than the program takes it.
void X11Window::MoveWithPointer() {
  if (!(lastPointer_.state & Button1Mask)) {
    return;
  }
  int windowX, windowY;
  Window child;
  XTranslateCoordinates(display_, window_, context_.Root(), 0, 0, &windowX, &windowY, &child);
  if (XGrabPointer(display_, window_, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                   GrabModeAsync, None, None, CurrentTime) != GrabSuccess) {
    return;
  }
  moveStart_ = {lastPointer_.rootX, lastPointer_.rootY, windowX, windowY};
  moving_ = true;
  const bool releaseMayBeLost = !LeftButtonDown();
  while (moving_ && !(releaseMayBeLost && XPending(display_) == 0)) {
    modalStep_();
  }
  moving_ = false;
  XUngrabPointer(display_, CurrentTime);
}

// Whether the left button is down now; all that the server sent before is queued afterwards.
bool X11Window::LeftButtonDown() const {
  XSync(display_, False);
  Window rootWindow, child;
  int rootX, rootY, x, y;
  unsigned buttons = 0;
  XQueryPointer(display_, window_, &rootWindow, &child, &rootX, &rootY, &x, &y, &buttons);
  return (buttons & Button1Mask) != 0;
}

std::unique_ptr<backend::NativeProgressBar> X11Window::CreateProgressBar(const backend::Rect& box) {
  return std::make_unique<X11ProgressBar>(context_, window_, box);
}

void X11Window::AccessibleChanged(std::size_t child, backend::AccessibleChange change) {
  if (accessible_) {
    accessible_->Changed(child, change);
  }
}

void X11Window::HandleEvent(const XEvent& event) {
  switch (event.type) {
    case Expose:
      RequestCopy({event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height});
      break;
    case MapNotify:
      if (activateOnMap_) {
        activateOnMap_ = false;
        context_.Activate(window_);
      }
      break;
    case FocusIn:
      if (IsWindowFocus(event.xfocus)) {
        events_.FocusEntered();
      }
      break;
    case ClientMessage:
      if (event.xclient.message_type == context_.Atoms().wmProtocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == context_.Atoms().wmDeleteWindow &&
          modalBoxes_.empty()) {
        events_.CloseRequested();
      }
      break;
    default:
      if (moving_) {
        HandleMove(event);
      } else if (modalBoxes_.empty()) {
        HandleInput(event);
      } else if (event.type == ButtonPress) {
        XRaiseWindow(display_, modalBoxes_.back());
        context_.Activate(modalBoxes_.back());
      }
  }
}

// As Windows suggests a rectangle for a window that reaches another resolution: the size scaled
// by the ratio of the resolutions, rounded, about the window's centre.
void X11Window::DpiChanged(int previous, int current) {
  int left, top;
  Window child;
  XTranslateCoordinates(display_, window_, context_.Root(), 0, 0, &left, &top, &child);
  const auto scaled = [&](int size) { return (size * current + previous / 2) / previous; };
  const int width = scaled(surface_.Width()), height = scaled(surface_.Height());
  events_.DpiChanged(current, {left + (surface_.Width() - width) / 2,
                               top + (surface_.Height() - height) / 2, width, height});
}

void X11Window::HandleInput(const XEvent& event) {
  switch (event.type) {
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& press = event.xbutton;
      lastPointer_ = {press.x_root, press.y_root, press.state};
      const auto button = MouseButtonOf(press.button);
      if (!button) {
        break;
      }
      // The state is that before the event; the message carries the state after it.
      const unsigned before = ShiftFlagsOf(press.state);
      if (event.type == ButtonPress) {
        events_.MouseDown(*button, press.x, press.y, before | ShiftFlagOf(*button));
      } else {
        events_.MouseUp(*button, press.x, press.y, before & ~ShiftFlagOf(*button));
      }
      break;
    }
    case MotionNotify:
      lastPointer_ = {event.xmotion.x_root, event.xmotion.y_root, event.xmotion.state};
      events_.MouseMove(event.xmotion.x, event.xmotion.y, ShiftFlagsOf(event.xmotion.state));
      break;
    case KeyPress: {
      XKeyEvent key = event.xkey;
      const KeySym symbol = XLookupKeysym(&key, 0);
      if (symbol == XK_F4 && (key.state & Mod1Mask)) {
        events_.CloseRequested();
      } else if (const std::optional<backend::Key> pressed = KeyOf(symbol)) {
        events_.KeyDown(*pressed);
      }
      break;
    }
  }
}

void X11Window::HandleMove(const XEvent& event) {
  int pointerX, pointerY;
  if (event.type == MotionNotify) {
    // Only the latest of the moves queued one after another counts.
    XEvent latest = event;
    XEvent next;
    while (XEventsQueued(display_, QueuedAlready) > 0 && XPeekEvent(display_, &next) &&
           next.type == MotionNotify && next.xmotion.window == window_) {
      XNextEvent(display_, &latest);
    }
    pointerX = latest.xmotion.x_root;
    pointerY = latest.xmotion.y_root;
  } else if (event.type == ButtonRelease && event.xbutton.button == Button1) {
    pointerX = event.xbutton.x_root;
    pointerY = event.xbutton.y_root;
    moving_ = false;
  } else {
    return;
  }
  XMoveWindow(display_, window_, moveStart_.windowX + pointerX - moveStart_.pointerX,
              moveStart_.windowY + pointerY - moveStart_.pointerY);
}

void X11Window::RequestRender(const backend::Rect& box) {
  renderBox_ = backend::Span(renderBox_, box);
  context_.RequestPaint(*this);
}

void X11Window::RequestCopy(const backend::Rect& box) {
  copyBox_ = backend::Span(copyBox_, box);
  context_.RequestPaint(*this);
}

// What was drawn anew is copied to the window with what the server lost. The back buffer may have
// become smaller since a box was asked for.
void X11Window::Paint() {
  const backend::Rect render = backend::Overlap(renderBox_, WholeWindow());
  const backend::Rect copy = backend::Overlap(backend::Span(copyBox_, render), WholeWindow());
  renderBox_ = copyBox_ = {};
  if (!render.Empty()) {
    surface_.Fill(render, background_);
    X11Canvas canvas(context_, surface_.BackBuffer(), surface_.Gc(), surface_.Draw(), render);
    events_.Paint(canvas, render);
  }
  if (!copy.Empty()) {
    surface_.Present(copy);
  }
}
