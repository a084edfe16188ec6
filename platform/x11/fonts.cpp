// Fonts and text of the X11 back end. The layout names Windows faces ("Tahoma", "Marlett"); Debian
// ships free fonts of those names with Wine, outside fontconfig's own folders, so the back end
// adds that folder to the fonts of this program before the first match.
#include "platform/x11/fonts.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <iostream>

namespace {

constexpr const char* kWineFontFolder = "/usr/share/wine/fonts";
constexpr const char* kSymbolFace = "Marlett";
constexpr const char* kStandInFace = "sans-serif";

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

// The family of fontconfig's best match for the face: the face itself, or what stands in for it.
std::string MatchedFamily(const std::string& face) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, BytesOf(face));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* family = nullptr;
  std::string matched;
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
    matched = reinterpret_cast<const char*>(family);
  }
  if (match != nullptr) {
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return matched;
}

}  // namespace

bool IsSymbolFace(const std::string& face) {
  return face == kSymbolFace;
}

// Wine's fonts are added before the first match, so that they count from start-up on.
X11Fonts::X11Fonts(Display* display, int screen) : display_(display), screen_(screen) {
  FcInit();
  FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(kWineFontFolder));
}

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
  const std::optional<std::string> family = FamilyFor(face);
  if (!family) {
    return nullptr;
  }
  XftFont* font =
      XftFontOpen(display_, screen_, XFT_FAMILY, XftTypeString, family->c_str(), XFT_PIXEL_SIZE,
                  XftTypeDouble, static_cast<double>(pixelHeight), nullptr);
  if (font != nullptr) {
    fonts_.emplace(key, font);
  }
  return font;
}

// The family that draws the layout's face: the face where fontconfig has it; else, for a text
// face, the closest sans face, which standard error is told of once; else none, and the canvas
// draws the symbol itself.
std::optional<std::string> X11Fonts::FamilyFor(const std::string& face) {
  if (const auto known = families_.find(face); known != families_.end()) {
    return known->second;
  }
  std::optional<std::string> family = face;
  if (strcasecmp(MatchedFamily(face).c_str(), face.c_str()) != 0) {
    if (IsSymbolFace(face)) {
      family.reset();
    } else {
      family = MatchedFamily(kStandInFace);
      std::cerr << "No font \"" << face << "\" found; its text is drawn in \"" << *family
                << "\".\n";
    }
  }
  families_.emplace(face, family);
  return family;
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
