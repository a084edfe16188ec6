// X11Canvas: the drawing operations of a paint, on a pixmap of the X11 back end.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include "platform/backend.h"

class X11Context;

class X11Canvas : public backend::Canvas {
 public:
  // Draws on the pixmap with the GC and the Xft draw of that pixmap, owning neither, and only
  // within the clip box: both are clipped to it for the canvas's life.
  X11Canvas(X11Context& context, Pixmap target, GC gc, XftDraw* draw, const backend::Rect& clip);
  ~X11Canvas() override;
  X11Canvas(const X11Canvas&) = delete;
  X11Canvas& operator=(const X11Canvas&) = delete;

  void Ellipse(const backend::Rect& box, backend::Colour fill, backend::Colour outline) override;
  void Text(const backend::Rect& box, const std::string& text, const backend::Font& font,
            backend::TextAlign align) override;
  void Picture(int left, int top, const backend::Bitmap24& picture) override;

 private:
  X11Context& context_;
  Pixmap target_;
  GC gc_;
  XftDraw* draw_;
  backend::Rect clip_;

  void ClipTo(const backend::Rect& box);
  void CloseCross(const backend::Rect& glyph, backend::Colour colour);
};

// The width of text in a symbol face that fontconfig lacks, whose glyphs the canvas draws itself,
// each in a square as high as the font.
int DrawnSymbolsWidth(const std::string& text, const backend::Font& font);

// The Xft form of a colour value.
XftColor XftColourOf(X11Context& context, backend::Colour colour);
