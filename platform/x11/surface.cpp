// The top-level window of the X11 back end with its back buffer, GC and Xft draw: made, resized,
// painted and freed in one place for the window and the error box.
#include "platform/x11/surface.h"

X11Surface::X11Surface(X11Context& context, const backend::Rect& frame, backend::Colour background,
                       long eventMask, X11EventTarget& target)
    : context_(context), display_(context.XDisplay()), frame_(frame) {
  const int screen = context.Screen();
  XSetWindowAttributes attributes{};
  attributes.background_pixel = context.PixelOf(background);
  attributes.event_mask = eventMask;
  window_ = XCreateWindow(display_, context.Root(), frame.left, frame.top,
                          static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height),
                          0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask,
                          &attributes);
  backBuffer_ = CreateBackBuffer();
  gc_ = XCreateGC(display_, backBuffer_, 0, nullptr);
  draw_ = XftDrawCreate(display_, backBuffer_, DefaultVisual(display_, screen),
                        DefaultColormap(display_, screen));
  context.Register(window_, target);
}

X11Surface::~X11Surface() {
  context_.Unregister(window_);
  XftDrawDestroy(draw_);
  XFreeGC(display_, gc_);
  XFreePixmap(display_, backBuffer_);
  XDestroyWindow(display_, window_);
}

Pixmap X11Surface::CreateBackBuffer() const {
  return XCreatePixmap(display_, window_, static_cast<unsigned>(frame_.width),
                       static_cast<unsigned>(frame_.height),
                       static_cast<unsigned>(DefaultDepth(display_, context_.Screen())));
}

void X11Surface::MoveResize(const backend::Rect& frame) {
  frame_ = frame;
  XMoveResizeWindow(display_, window_, frame.left, frame.top, static_cast<unsigned>(frame.width),
                    static_cast<unsigned>(frame.height));
  const Pixmap previous = backBuffer_;
  backBuffer_ = CreateBackBuffer();
  XftDrawChange(draw_, backBuffer_);
  XFreePixmap(display_, previous);
}

void X11Surface::Fill(const backend::Rect& box, backend::Colour colour) {
  XSetForeground(display_, gc_, context_.PixelOf(colour));
  XFillRectangle(display_, backBuffer_, gc_, box.left, box.top, static_cast<unsigned>(box.width),
                 static_cast<unsigned>(box.height));
}

void X11Surface::Present() {
  Present({0, 0, frame_.width, frame_.height});
}

void X11Surface::Present(const backend::Rect& box) {
  XCopyArea(display_, backBuffer_, window_, gc_, box.left, box.top,
            static_cast<unsigned>(box.width), static_cast<unsigned>(box.height), box.left, box.top);
}
