// Painting with GDI: ellipses, one-line transparent text and its width, and opaque unscaled
// pictures.
#include "platform/win32/canvas.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/win32/wide_text.h"

namespace {

// A symbol font has its own character set; asked for with another, GDI would give a text font
// in its place.
BYTE CharsetOf(const std::string& face) {
  return face == "Marlett" ? SYMBOL_CHARSET : DEFAULT_CHARSET;
}

RECT ToRect(const backend::Rect& box) {
  return {box.left, box.top, box.left + box.width, box.top + box.height};
}

// GDI wants every row of a device-independent bitmap padded to a multiple of 4 bytes.
std::vector<std::uint8_t> PaddedRows(const backend::Bitmap24& picture) {
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
  const std::size_t paddedRowBytes = (rowBytes + 3) / 4 * 4;
  std::vector<std::uint8_t> padded(paddedRowBytes * static_cast<std::size_t>(picture.height));
  for (int row = 0; row < picture.height; ++row) {
    const auto source = picture.bgr.begin() + static_cast<std::ptrdiff_t>(rowBytes * row);
    std::copy(source, source + static_cast<std::ptrdiff_t>(rowBytes),
              padded.begin() + static_cast<std::ptrdiff_t>(paddedRowBytes * row));
  }
  return padded;
}

}  // namespace

PaintBuffer::~PaintBuffer() {
  ReleaseBitmap();
  if (dc_ != nullptr) {
    DeleteDC(dc_);
  }
}

HDC PaintBuffer::Holding(HDC target, int width, int height) {
  if (dc_ == nullptr) {
    dc_ = CreateCompatibleDC(target);
  }
  if (width > width_ || height > height_) {
    ReleaseBitmap();
    width_ = std::max(width, width_);
    height_ = std::max(height, height_);
    bitmap_ = CreateCompatibleBitmap(target, width_, height_);
    originalBitmap_ = SelectObject(dc_, bitmap_);
  }
  return dc_;
}

void PaintBuffer::ReleaseBitmap() {
  if (bitmap_ != nullptr) {
    SelectObject(dc_, originalBitmap_);
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
}

GdiFonts::~GdiFonts() {
  for (const Created& created : fonts_) {
    DeleteObject(created.font);
  }
}

// A negative height asks for the character height, internal leading excluded.
HFONT GdiFonts::Get(const std::string& face, int pixelHeight) {
  for (const Created& created : fonts_) {
    if (created.pixelHeight == pixelHeight && created.face == face) {
      return created.font;
    }
  }
  HFONT font = CreateFontW(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, CharsetOf(face),
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, WideFromUtf8(face).c_str());
  fonts_.push_back({face, pixelHeight, font});
  return font;
}

int TextWidth(HDC dc, GdiFonts& fonts, const std::string& text, const backend::Font& font) {
  HGDIOBJ previousFont = SelectObject(dc, fonts.Get(font.face, font.pixelHeight));
  SIZE extent{};
  const std::wstring wide = WideFromUtf8(text);
  GetTextExtentPoint32W(dc, wide.data(), static_cast<int>(wide.size()), &extent);
  SelectObject(dc, previousFont);
  return extent.cx;
}

// GDI draws an ellipse inside its bounding box, right and bottom edge excluded, and with a pen
// 1 pixel wide the outline stays inside it.
void GdiCanvas::Ellipse(const backend::Rect& box, backend::Colour fill, backend::Colour outline) {
  HPEN pen = CreatePen(PS_SOLID, 1, outline);
  HBRUSH brush = CreateSolidBrush(fill);
  HGDIOBJ previousPen = SelectObject(dc_, pen);
  HGDIOBJ previousBrush = SelectObject(dc_, brush);
  ::Ellipse(dc_, box.left, box.top, box.left + box.width, box.top + box.height);
  SelectObject(dc_, previousBrush);
  SelectObject(dc_, previousPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// DrawTextW clips to the box unless told otherwise.
void GdiCanvas::Text(const backend::Rect& box, const std::string& text, const backend::Font& font,
                     backend::TextAlign align) {
  RECT rect = ToRect(box);
  HGDIOBJ previousFont = SelectObject(dc_, fonts_.Get(font.face, font.pixelHeight));
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, font.colour);
  const UINT alignment = align == backend::TextAlign::centre ? DT_CENTER : DT_LEFT;
  std::wstring wide = WideFromUtf8(text);
  DrawTextW(dc_, wide.data(), static_cast<int>(wide.size()), &rect,
            DT_SINGLELINE | DT_TOP | DT_NOPREFIX | alignment);
  SelectObject(dc_, previousFont);
}

void GdiCanvas::Picture(int left, int top, const backend::Bitmap24& picture) {
  if (picture.width <= 0 || picture.height <= 0) {
    return;
  }
  const std::vector<std::uint8_t> rows = PaddedRows(picture);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // rows from top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc_, left, top, static_cast<DWORD>(picture.width),
                    static_cast<DWORD>(picture.height), 0, 0, 0, static_cast<UINT>(picture.height),
                    rows.data(), &info, DIB_RGB_COLORS);
}
