// GdiCanvas: the drawing operations of a paint, on a GDI device context; GdiFonts: the fonts
// that the paints ask for.
#pragma once

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/win32/windows_api.h"

// The fonts created so far, by face and pixel height: a handful, looked up one after the other.
// They belong to this object and are deleted with it; a device context that still has one selected
// must be done before then.
class GdiFonts {
 public:
  GdiFonts() = default;
  ~GdiFonts();
  GdiFonts(const GdiFonts&) = delete;
  GdiFonts& operator=(const GdiFonts&) = delete;

  HFONT Get(const std::string& face, int pixelHeight);

 private:
  struct Created {
    std::string face;
    int pixelHeight;
    HFONT font;
  };
  std::vector<Created> fonts_;
};

// The bitmap that a window's paints draw into before they copy it to the window, kept between
// paints and grown to the largest box asked for: making a device context's bitmap has the system
// look at its displays, which under Wine is several round trips to its server at every paint.
class PaintBuffer {
 public:
  PaintBuffer() = default;
  ~PaintBuffer();
  PaintBuffer(const PaintBuffer&) = delete;
  PaintBuffer& operator=(const PaintBuffer&) = delete;

  // A memory device context like target's, with a bitmap of at least width by height selected.
  HDC Holding(HDC target, int width, int height);

 private:
  void ReleaseBitmap();

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ originalBitmap_ = nullptr;
  int width_ = 0, height_ = 0;
};

// The width of the text in one line in the font, as GdiCanvas::Text draws it on that device
// context.
int TextWidth(HDC dc, GdiFonts& fonts, const std::string& text, const backend::Font& font);

class GdiCanvas : public backend::Canvas {
 public:
  GdiCanvas(HDC dc, GdiFonts& fonts) : dc_(dc), fonts_(fonts) {}

  void Ellipse(const backend::Rect& box, backend::Colour fill, backend::Colour outline) override;
  void Text(const backend::Rect& box, const std::string& text, const backend::Font& font,
            backend::TextAlign align) override;
  void Picture(int left, int top, const backend::Bitmap24& picture) override;

 private:
  HDC dc_;
  GdiFonts& fonts_;
};
