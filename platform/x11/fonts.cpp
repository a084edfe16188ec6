// Fonts and text of the X11 back end. The layout names Windows faces ("Tahoma", "Marlett"); Debian
// ships free fonts of those names with Wine, outside fontconfig's own folders. Where both files
// are there, fontconfig is given those two files alone: reading the system's configuration and the
// caches of every font that it names would cost each start tens of milliseconds. Only where a face
// is missing does the back end take the system's configuration, with Wine's folder added, to find
// what stands in for it. Where fontconfig has no font at all, text is drawn in the X server's core
// font.
#include "platform/x11/fonts.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr const char* kWineFontFolder = "/usr/share/wine/fonts";
constexpr const char* kWineFaceFiles[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                          "/usr/share/wine/fonts/marlett.ttf"};
// The slight hinting that Debian's configuration gives every font (10-hinting-slight.conf), so
// that the faces alone draw as they do through the system's configuration.
constexpr const char* kHinting =
    "<fontconfig><match target=\"pattern\"><edit name=\"hintstyle\" mode=\"append\">"
    "<const>hintslight</const></edit></match></fontconfig>";
constexpr const char* kWineFontPackage = "fonts-wine";
constexpr const char* kSymbolFace = "Marlett";
constexpr const char* kStandInFace = "sans-serif";
constexpr const char* kStandInPackage = "fonts-dejavu-core";
constexpr const char* kCoreFont = "fixed";
// XGlyphInfo's advance is a short, so Xft measures a long text in pieces of this many bytes.
constexpr size_t kMeasuredPiece = 256;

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

const FcChar8* BytesOf(const char* text) {
  return reinterpret_cast<const FcChar8*>(text);
}

const FcChar8* BytesOf(const std::string& text) {
  return BytesOf(text.data());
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

// The text's characters for a core font's 16-bit drawing: byte1 is the high byte of the code. A
// character beyond the first 65,536 is shown as "?".
std::vector<XChar2b> CoreCharacters(const std::string& text) {
  const bool utf8 = IsUtf8(text);
  std::vector<XChar2b> characters;
  for (size_t at = 0; at < text.size();) {
    FcChar32 code = static_cast<unsigned char>(text[at]);
    int length = 1;
    if (utf8) {
      length = FcUtf8ToUcs4(BytesOf(text) + at, &code, static_cast<int>(text.size() - at));
    }
    at += static_cast<size_t>(length);
    if (code > 0xFFFF) {
      code = '?';
    }
    characters.push_back(
        {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF)});
  }
  return characters;
}

int XftWidth(Display* display, XftFont* font, const FcChar8* text, size_t length, bool utf8) {
  XGlyphInfo extents{};
  if (utf8) {
    XftTextExtentsUtf8(display, font, text, static_cast<int>(length), &extents);
  } else {
    XftTextExtents8(display, font, text, static_cast<int>(length), &extents);
  }
  return extents.xOff;
}

// Makes a configuration of Wine's two faces alone fontconfig's current one, so that neither Xft nor
// a match ever loads the system's; false, with nothing changed, when a face's file is missing.
bool UseWineFacesAlone() {
  FcConfig* config = FcConfigCreate();
  bool complete =
      config != nullptr && FcConfigParseAndLoadFromMemory(config, BytesOf(kHinting), FcTrue);
  for (const char* file : kWineFaceFiles) {
    complete = complete && FcConfigAppFontAddFile(config, BytesOf(file));
  }
  complete = complete && FcConfigSetCurrent(config);
  if (config != nullptr) {
    FcConfigDestroy(config);  // the current configuration holds a reference of its own
  }
  return complete;
}

}  // namespace

bool IsSymbolFace(const std::string& face) {
  return face == kSymbolFace;
}

// The configuration is chosen before the first match, so that it counts from start-up on. The
// system's gets Wine's folder, for a face that is there while the other is missing.
X11Fonts::X11Fonts(Display* display, int screen) : display_(display), screen_(screen) {
  if (!UseWineFacesAlone()) {
    FcInit();
    FcConfigAppFontAddDir(nullptr, BytesOf(kWineFontFolder));
  }
}

X11Fonts::~X11Fonts() {
  for (auto& [key, font] : fonts_) {
    XftFontClose(display_, font.xft);
  }
  if (core_ && core_->core != nullptr) {
    XFreeFont(display_, core_->core);
  }
}

const X11Font* X11Fonts::Get(const std::string& face, int pixelHeight) {
  const auto key = std::make_pair(face, pixelHeight);
  if (const auto found = fonts_.find(key); found != fonts_.end()) {
    return &found->second;
  }
  const std::optional<std::string> family = FamilyFor(face);
  if (!family) {
    return nullptr;
  }
  XftFont* font = nullptr;
  if (!family->empty()) {
    font = XftFontOpen(display_, screen_, XFT_FAMILY, XftTypeString, family->c_str(),
                       XFT_PIXEL_SIZE, XftTypeDouble, static_cast<double>(pixelHeight), nullptr);
  }
  if (font == nullptr) {
    return CoreFont();
  }
  return &fonts_.emplace(key, X11Font{font, nullptr, font->ascent, font->descent}).first->second;
}

// One size for every height: the server's "fixed" is a bitmap font of its own size.
const X11Font* X11Fonts::CoreFont() {
  if (!core_) {
    XFontStruct* font = XLoadQueryFont(display_, kCoreFont);
    core_ = font == nullptr ? X11Font{} : X11Font{nullptr, font, font->ascent, font->descent};
  }
  return core_->core == nullptr ? nullptr : &*core_;
}

// The family that draws the layout's face: the face where fontconfig has it; else, for a text
// face, the closest sans face, or "" (the core font) when fontconfig has no font; else none, and
// the canvas draws the symbol itself. Standard error is told once of each face that is missing,
// and of the packages that give them.
std::optional<std::string> X11Fonts::FamilyFor(const std::string& face) {
  if (const auto known = families_.find(face); known != families_.end()) {
    return known->second;
  }
  std::optional<std::string> family = face;
  if (strcasecmp(MatchedFamily(face).c_str(), face.c_str()) != 0) {
    std::fprintf(stderr, "No font \"%s\" found (Debian's package %s has it)", face.c_str(),
                 kWineFontPackage);
    if (IsSymbolFace(face)) {
      family.reset();
      std::fputs("; its close glyph is drawn as a cross of two strokes.\n", stderr);
    } else if (family = MatchedFamily(kStandInFace); !family->empty()) {
      std::fprintf(stderr, "; its text is drawn in \"%s\".\n", family->c_str());
    } else {
      std::fprintf(stderr,
                   ", nor any sans face (%s gives one); its text is drawn in the X server's font "
                   "\"%s\".\n",
                   kStandInPackage, kCoreFont);
    }
  }
  families_.emplace(face, family);
  return family;
}

int TextWidth(Display* display, const X11Font& font, const std::string& text) {
  if (font.core != nullptr) {
    const std::vector<XChar2b> characters = CoreCharacters(text);
    return XTextWidth16(font.core, characters.data(), static_cast<int>(characters.size()));
  }
  const bool utf8 = IsUtf8(text);
  int width = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(at + kMeasuredPiece, text.size());
    while (utf8 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      ++end;  // a piece ends between characters
    }
    width += XftWidth(display, font.xft, BytesOf(text) + at, end - at, utf8);
    at = end;
  }
  return width;
}

void DrawText(XftDraw* draw, GC gc, const XftColor& colour, const X11Font& font, int x, int y,
              const std::string& text) {
  const int length = static_cast<int>(text.size());
  if (font.core != nullptr) {
    Display* display = XftDrawDisplay(draw);
    const std::vector<XChar2b> characters = CoreCharacters(text);
    XSetForeground(display, gc, colour.pixel);
    XSetFont(display, gc, font.core->fid);
    XDrawString16(display, XftDrawDrawable(draw), gc, x, y, characters.data(),
                  static_cast<int>(characters.size()));
  } else if (IsUtf8(text)) {
    XftDrawStringUtf8(draw, &colour, font.xft, x, y, BytesOf(text), length);
  } else {
    XftDrawString8(draw, &colour, font.xft, x, y, BytesOf(text), length);
  }
}
