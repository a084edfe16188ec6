// GdiCanvas: the drawing operations of a paint, on a GDI device context; GdiFonts: the fonts
// that the paints ask for.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/backend.h"
#include "platform/win32/windows_api.h"

// The fonts created so far, by face and pixel height. They belong to this object and are
// deleted with it; a device context that still has one selected must be done before then.
class GdiFonts {
 public:
  GdiFonts() = default;
  ~GdiFonts();
  GdiFonts(const GdiFonts&) = delete;
  GdiFonts& operator=(const GdiFonts&) = delete;

  HFONT Get(const std::string& face, int pixelHeight);

 private:
  std::map<std::pair<std::string, int>, HFONT> fonts_;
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
