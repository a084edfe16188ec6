// Fonts and text of the X11 back end. The layout names Windows faces ("Tahoma", "Marlett"); Debian
// ships free fonts of those names with Wine, outside fontconfig's own folders, so the back end
// adds that folder to the fonts of this program before the first match.
#include "platform/x11/fonts.h"

#include <fontconfig/fontconfig.h>

namespace {

constexpr const char* kWineFontFolder = "/usr/share/wine/fonts";

bool IsUtf8(const std::string& text) {
  FcChar32 character;
  for (size_t at = 0; at < text.size();) {
    const auto bytes = reinterpret_cast<const FcChar8*>(text.data() + at);
    const int length = FcUtf8ToUcs4(bytes, &character, static_cast<int>(text.size() - at));
    if (length <= 0) {
      return false;
    }
    at += static_cast<size_t>(length);
  }
  return true;
}

const FcChar8* BytesOf(const std::string& text) {
  return reinterpret_cast<const FcChar8*>(text.data());
}

}  // namespace

X11Fonts::X11Fonts(Display* display, int screen) : display_(display), screen_(screen) {}

X11Fonts::~X11Fonts() {
  for (auto& [key, font] : fonts_) {
    XftFontClose(display_, font);
  }
}

XftFont* X11Fonts::Get(const std::string& face, int pixelHeight) {
  const auto key = std::make_pair(face, pixelHeight);
  if (const auto found = fonts_.find(key); found != fonts_.end()) {
    return found->second;
  }
  if (!wineFontsAdded_) {
    FcInit();
    FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(kWineFontFolder));
    wineFontsAdded_ = true;
  }
  XftFont* font =
      XftFontOpen(display_, screen_, XFT_FAMILY, XftTypeString, face.c_str(), XFT_PIXEL_SIZE,
                  XftTypeDouble, static_cast<double>(pixelHeight), nullptr);
  if (font != nullptr) {
    fonts_.emplace(key, font);
  }
  return font;
}

int TextWidth(Display* display, XftFont* font, const std::string& text) {
  XGlyphInfo extents{};
  const int length = static_cast<int>(text.size());
  if (IsUtf8(text)) {
    XftTextExtentsUtf8(display, font, BytesOf(text), length, &extents);
  } else {
    XftTextExtents8(display, font, BytesOf(text), length, &extents);
  }
  return extents.xOff;
}

void DrawText(XftDraw* draw, const XftColor& colour, XftFont* font, int x, int y,
              const std::string& text) {
  const int length = static_cast<int>(text.size());
  if (IsUtf8(text)) {
    XftDrawStringUtf8(draw, &colour, font, x, y, BytesOf(text), length);
  } else {
    XftDrawString8(draw, &colour, font, x, y, BytesOf(text), length);
  }
}
