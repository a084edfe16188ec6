// Drawing of the X11 back end: core X for shapes and pictures, Xft (or the core font) for text.
#include "platform/x11/canvas.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <cmath>
#include <cstdlib>

#include "platform/x11/context.h"
#include "platform/x11/fonts.h"

X11Canvas::X11Canvas(X11Context& context, Pixmap target, GC gc, XftDraw* draw,
                     const backend::Rect& clip)
    : context_(context), target_(target), gc_(gc), draw_(draw), clip_(clip) {
  ClipTo(clip_);
}

// The GC and the Xft draw serve other paints of the window, which set clips of their own.
X11Canvas::~X11Canvas() {
  XftDrawSetClip(draw_, nullptr);
  XSetClipMask(context_.XDisplay(), gc_, None);
}

void X11Canvas::ClipTo(const backend::Rect& box) {
  XRectangle clip{0, 0, static_cast<unsigned short>(box.width),
                  static_cast<unsigned short>(box.height)};
  XftDrawSetClipRectangles(draw_, box.left, box.top, &clip, 1);
  XSetClipRectangles(context_.XDisplay(), gc_, box.left, box.top, &clip, 1, Unsorted);
}

// Like a GDI ellipse with a 1-pixel pen: X arcs cover width + 1 pixels, so the box shrinks by one
// to keep the outline inside it.
void X11Canvas::Ellipse(const backend::Rect& box, backend::Colour fill, backend::Colour outline) {
  Display* display = context_.XDisplay();
  const unsigned width = static_cast<unsigned>(box.width - 1);
  const unsigned height = static_cast<unsigned>(box.height - 1);
  XSetForeground(display, gc_, context_.PixelOf(fill));
  XFillArc(display, target_, gc_, box.left, box.top, width, height, 0, 360 * 64);
  XSetForeground(display, gc_, context_.PixelOf(outline));
  XDrawArc(display, target_, gc_, box.left, box.top, width, height, 0, 360 * 64);
}

namespace {

// The close glyph: Marlett's "r".
bool IsCloseGlyph(const std::string& text, const backend::Font& font) {
  return IsSymbolFace(font.face) && text == "r";
}

}  // namespace

int DrawnSymbolsWidth(const std::string& text, const backend::Font& font) {
  return static_cast<int>(text.size()) * font.pixelHeight;
}

// Without the symbol face, the close glyph is drawn as its two strokes, where the face has them.
void X11Canvas::Text(const backend::Rect& box, const std::string& text, const backend::Font& font,
                     backend::TextAlign align) {
  const X11Font* x11Font = context_.Fonts().Get(font.face, font.pixelHeight);
  if (x11Font == nullptr && IsCloseGlyph(text, font)) {
    CloseCross({box.left, box.top, font.pixelHeight, font.pixelHeight}, font.colour);
  }
  if (x11Font == nullptr || text.empty()) {
    return;
  }
  const backend::Rect visible = backend::Overlap(box, clip_);
  if (visible.Empty()) {
    return;
  }
  int x = box.left;
  if (align == backend::TextAlign::centre) {
    x += (box.width - TextWidth(context_.XDisplay(), *x11Font, text)) / 2;
  }
  ClipTo(visible);
  DrawText(draw_, gc_, XftColourOf(context_, font.colour), *x11Font, x, box.top + x11Font->ascent,
           text);
  ClipTo(clip_);
}

// Two strokes corner to corner, anti-aliased by XRender, across the middle five eighths of the
// square and an eighth of it thick, as Marlett draws its cross.
void X11Canvas::CloseCross(const backend::Rect& glyph, backend::Colour colour) {
  Display* display = context_.XDisplay();
  const XRenderColor fill{static_cast<unsigned short>(backend::RedOf(colour) * 257),
                          static_cast<unsigned short>(backend::GreenOf(colour) * 257),
                          static_cast<unsigned short>(backend::BlueOf(colour) * 257), 0xFFFF};
  // The fill picture is ours and freed here; the target picture is the Xft draw's.
  const ::Picture source = XRenderCreateSolidFill(display, &fill);
  const double size = glyph.width, near = size * 3 / 16, far = size - near;
  const double half = size / 16 / std::sqrt(2.0);  // half the thickness, along each axis
  const double x = glyph.left, y = glyph.top;
  const XPointDouble strokes[2][4] = {
      {{x + near + half, y + near - half},
       {x + far + half, y + far - half},
       {x + far - half, y + far + half},
       {x + near - half, y + near + half}},
      {{x + far - half, y + near - half},
       {x + far + half, y + near + half},
       {x + near + half, y + far + half},
       {x + near - half, y + far - half}},
  };
  for (const auto& stroke : strokes) {
    XRenderCompositeDoublePoly(display, PictOpOver, source, XftDrawPicture(draw_),
                               XRenderFindStandardFormat(display, PictStandardA8), 0, 0, 0, 0,
                               stroke, 4, WindingRule);
  }
  XRenderFreePicture(display, source);
}

void X11Canvas::Picture(int left, int top, const backend::Bitmap24& picture) {
  const auto pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  if (picture.width <= 0 || picture.height <= 0 || picture.bgr.size() < pixels * 3) {
    return;
  }
  Display* display = context_.XDisplay();
  const int screen = context_.Screen();
  // The image owns its pixel buffer from here on: XDestroyImage frees it.
  XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                               static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                               nullptr, static_cast<unsigned>(picture.width),
                               static_cast<unsigned>(picture.height), 32, 0);
  image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) *
                                               static_cast<size_t>(picture.height)));
  const std::uint8_t* bgr = picture.bgr.data();
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x, bgr += 3) {
      XPutPixel(image, x, y, context_.PixelOf(backend::Rgb(bgr[2], bgr[1], bgr[0])));
    }
  }
  XPutImage(display, target_, gc_, image, 0, 0, left, top, static_cast<unsigned>(picture.width),
            static_cast<unsigned>(picture.height));
  XDestroyImage(image);
}

XftColor XftColourOf(X11Context& context, backend::Colour colour) {
  XftColor xft{};
  xft.pixel = context.PixelOf(colour);
  xft.color.red = static_cast<unsigned short>(backend::RedOf(colour) * 257);
  xft.color.green = static_cast<unsigned short>(backend::GreenOf(colour) * 257);
  xft.color.blue = static_cast<unsigned short>(backend::BlueOf(colour) * 257);
  xft.color.alpha = 0xFFFF;
  return xft;
}
