// The frameless top-level window of the X11 back end: creation with its window-manager hints,
// painting through a back buffer, mouse, focus and close requests, and the move with the pointer.
#include "platform/x11/window.h"

#include <X11/keysym.h>

#include <optional>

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

// A focus change of the window itself, not one that follows the pointer or a keyboard grab.
bool IsWindowFocus(const XFocusChangeEvent& focus) {
  return (focus.mode == NotifyNormal || focus.mode == NotifyWhileGrabbed) &&
         focus.detail != NotifyPointer;
}

}  // namespace

// The window text (params.text) goes nowhere: there is no title bar, and the task bar shows the
// application title, which names every top-level window of the back end.
X11Window::X11Window(X11Backend& backend, const backend::WindowParams& params,
                     backend::WindowEvents& events)
    : backend_(backend),
      events_(events),
      display_(backend.XDisplay()),
      background_(params.background),
      width_(params.clientWidth),
      height_(params.clientHeight) {
  const int screen = backend.Screen();
  XSetWindowAttributes attributes{};
  attributes.background_pixel = backend.PixelOf(params.background);
  attributes.event_mask = kWindowEvents;
  window_ = XCreateWindow(display_, backend.Root(), params.left, params.top,
                          static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask,
                          &attributes);
  const X11Atoms& atoms = backend.Atoms();
  RemoveDecorations(display_, window_, atoms.motifWmHints);
  SetTopLevelHints(display_, window_, atoms, {params.left, params.top, width_, height_});
  backend.AddTopLevel(window_);

  backBuffer_ = CreateBackBuffer();
  gc_ = XCreateGC(display_, backBuffer_, 0, nullptr);
  draw_ = XftDrawCreate(display_, backBuffer_, DefaultVisual(display_, screen),
                        DefaultColormap(display_, screen));
  backend.Register(window_, *this);
}

X11Window::~X11Window() {
  backend_.Unregister(window_);
  XftDrawDestroy(draw_);
  XFreeGC(display_, gc_);
  XFreePixmap(display_, backBuffer_);
  XDestroyWindow(display_, window_);
}

Pixmap X11Window::CreateBackBuffer() const {
  return XCreatePixmap(display_, window_, static_cast<unsigned>(width_),
                       static_cast<unsigned>(height_),
                       static_cast<unsigned>(DefaultDepth(display_, backend_.Screen())));
}

// The window manager holds the window at the size in its hints, so they change first. The back
// buffer is made anew at the new size; the GC serves any pixmap of the window's depth.
void X11Window::SetBounds(const backend::Rect& screenRect) {
  FixPlaceAndSize(display_, window_, screenRect);
  width_ = screenRect.width;
  height_ = screenRect.height;
  XMoveResizeWindow(display_, window_, screenRect.left, screenRect.top,
                    static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  const Pixmap previous = backBuffer_;
  backBuffer_ = CreateBackBuffer();
  XftDrawChange(draw_, backBuffer_);
  XFreePixmap(display_, previous);
  RequestPaint(true);
}

// The region passes to the window only when the shape is applied; otherwise the back end keeps it.
bool X11Window::SetRegion(backend::RegionHandle region, bool redraw) {
  std::unique_ptr<EllipticRegion> outline = backend_.TakeRegion(region);
  if (!outline) {
    return false;
  }
  if (!ApplyShape(display_, window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                  *outline)) {
    backend_.KeepRegion(std::move(outline));
    return false;
  }
  region_ = std::move(outline);
  if (redraw) {
    RequestPaint(true);
  }
  return true;
}

// The focus can be given only to a viewable window, so it is asked for once the window is mapped.
void X11Window::ShowAsStarted() {
  activateOnMap_ = true;
  XMapRaised(display_, window_);
}

// The window is small, so a paint draws all of it anew.
void X11Window::Invalidate(const backend::Rect&) {
  RequestPaint(true);
}

// With the font that the canvas draws the text in; no font, no text drawn.
int X11Window::TextWidth(const std::string& text, const backend::Font& font) {
  XftFont* xftFont = backend_.Fonts().Get(font.face, font.pixelHeight);
  if (xftFont == nullptr) {
    return IsSymbolFace(font.face) ? DrawnSymbolsWidth(text, font) : 0;
  }
  return ::TextWidth(display_, xftFont, text);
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
  XTranslateCoordinates(display_, window_, backend_.Root(), 0, 0, &windowX, &windowY, &child);
  if (XGrabPointer(display_, window_, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                   GrabModeAsync, None, None, CurrentTime) != GrabSuccess) {
    return;
  }
  moveStart_ = {lastPointer_.rootX, lastPointer_.rootY, windowX, windowY};
  moving_ = true;
  const bool releaseMayBeLost = !LeftButtonDown();
  while (moving_ && !(releaseMayBeLost && XPending(display_) == 0)) {
    backend_.ModalStep();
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
  return std::make_unique<X11ProgressBar>(backend_, window_, box);
}

void X11Window::HandleEvent(const XEvent& event) {
  switch (event.type) {
    case Expose:
      RequestPaint(false);
      break;
    case MapNotify:
      if (activateOnMap_) {
        activateOnMap_ = false;
        backend_.Activate(window_);
      }
      break;
    case FocusIn:
      if (IsWindowFocus(event.xfocus)) {
        events_.FocusEntered();
      }
      break;
    case ClientMessage:
      if (event.xclient.message_type == backend_.Atoms().wmProtocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == backend_.Atoms().wmDeleteWindow &&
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
        backend_.Activate(modalBoxes_.back());
      }
  }
}

// As Windows suggests a rectangle for a window that reaches another resolution: the size scaled
// by the ratio of the resolutions, rounded, about the window's centre.
void X11Window::DpiChanged(int previous, int current) {
  int left, top;
  Window child;
  XTranslateCoordinates(display_, window_, backend_.Root(), 0, 0, &left, &top, &child);
  const auto scaled = [&](int size) { return (size * current + previous / 2) / previous; };
  const int width = scaled(width_), height = scaled(height_);
  events_.DpiChanged(current,
                     {left + (width_ - width) / 2, top + (height_ - height) / 2, width, height});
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
      if (XLookupKeysym(&key, 0) == XK_F4 && (key.state & Mod1Mask)) {
        events_.CloseRequested();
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

void X11Window::RequestPaint(bool render) {
  renderPending_ = renderPending_ || render;
  copyPending_ = true;
  backend_.RequestPaint(*this);
}

void X11Window::Paint() {
  if (renderPending_) {
    XSetForeground(display_, gc_, backend_.PixelOf(background_));
    XFillRectangle(display_, backBuffer_, gc_, 0, 0, static_cast<unsigned>(width_),
                   static_cast<unsigned>(height_));
    X11Canvas canvas(backend_, backBuffer_, gc_, draw_);
    events_.Paint(canvas);
    renderPending_ = false;
  }
  if (copyPending_) {
    XCopyArea(display_, backBuffer_, window_, gc_, 0, 0, static_cast<unsigned>(width_),
              static_cast<unsigned>(height_), 0, 0);
    copyPending_ = false;
  }
}
