// The progress bar of the X11 back end, drawn like the Windows progress control without visual
// styles: a flat face in a sunken 1-pixel border, filled from the left in the highlight colour.
#include "platform/x11/progressbar.h"

#include <algorithm>

namespace {

constexpr backend::Colour kFace = backend::Rgb(192, 192, 192);
constexpr backend::Colour kShadow = backend::Rgb(128, 128, 128);
constexpr backend::Colour kHighlight = backend::Rgb(255, 255, 255);
constexpr backend::Colour kBar = backend::Rgb(0, 0, 128);
constexpr int kBorder = 1;
constexpr int kGap = 1;  // face between the border and the bar

}  // namespace

// The child window selects no pointer events, so the pointer's events over it go on to the
// parent, in the parent's coordinates: the bar takes no mouse input of its own.
X11ProgressBar::X11ProgressBar(X11Context& context, Window parent, const backend::Rect& box)
    : context_(context), display_(context.XDisplay()), width_(box.width), height_(box.height) {
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;  // every pixel is painted, so nothing is cleared first
  attributes.event_mask = ExposureMask;
  window_ = XCreateWindow(display_, parent, box.left, box.top, static_cast<unsigned>(width_),
                          static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
  gc_ = XCreateGC(display_, window_, 0, nullptr);
  context.Register(window_, *this);
  XMapWindow(display_, window_);
}

X11ProgressBar::~X11ProgressBar() {
  context_.Unregister(window_);
  XFreeGC(display_, gc_);
  XDestroyWindow(display_, window_);
}

void X11ProgressBar::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  context_.RequestPaint(*this);
}

void X11ProgressBar::SetPosition(int position) {
  position_ = position;
  context_.RequestPaint(*this);
}

void X11ProgressBar::SetVisible(bool visible) {
  if (visible) {
    XMapWindow(display_, window_);
  } else {
    XUnmapWindow(display_, window_);
  }
}

void X11ProgressBar::SetBounds(const backend::Rect& box) {
  width_ = box.width;
  height_ = box.height;
  XMoveResizeWindow(display_, window_, box.left, box.top, static_cast<unsigned>(width_),
                    static_cast<unsigned>(height_));
  context_.RequestPaint(*this);
}

void X11ProgressBar::HandleEvent(const XEvent& event) {
  if (event.type == Expose) {
    context_.RequestPaint(*this);
  }
}

void X11ProgressBar::Paint() {
  FillBox(kShadow, 0, 0, width_, kBorder);
  FillBox(kShadow, 0, 0, kBorder, height_);
  FillBox(kHighlight, 0, height_ - kBorder, width_, kBorder);
  FillBox(kHighlight, width_ - kBorder, 0, kBorder, height_);
  const int inset = kBorder + kGap;
  const int trackWidth = width_ - 2 * inset;
  const int trackHeight = height_ - 2 * inset;
  const int filled = FilledWidth(trackWidth);
  FillBox(kFace, kBorder, kBorder, width_ - 2 * kBorder, kGap);
  FillBox(kFace, kBorder, height_ - inset, width_ - 2 * kBorder, kGap);
  FillBox(kFace, kBorder, inset, kGap, trackHeight);
  FillBox(kFace, width_ - inset, inset, kGap, trackHeight);
  FillBox(kBar, inset, inset, filled, trackHeight);
  FillBox(kFace, inset + filled, inset, trackWidth - filled, trackHeight);
}

void X11ProgressBar::FillBox(backend::Colour colour, int left, int top, int width, int height) {
  if (width <= 0 || height <= 0) {
    return;
  }
  XSetForeground(display_, gc_, context_.PixelOf(colour));
  XFillRectangle(display_, window_, gc_, left, top, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
}

int X11ProgressBar::FilledWidth(int trackWidth) const {
  if (maximum_ <= minimum_) {
    return 0;
  }
  const long done = static_cast<long>(position_ - minimum_) * trackWidth / (maximum_ - minimum_);
  return static_cast<int>(std::clamp<long>(done, 0, trackWidth));
}
