// X11Fonts: the fonts of the X11 back end, chosen by face and pixel height, and one-line text.
#pragma once

#include <X11/Xft/Xft.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

// A font that draws text: an Xft font, or, where fontconfig has no font at all, the X server's
// core font "fixed", which every X server has. X11Fonts owns both.
struct X11Font {
  XftFont* xft = nullptr;
  XFontStruct* core = nullptr;
  int ascent = 0, descent = 0;
};

class X11Fonts {
 public:
  X11Fonts(Display* display, int screen);
  ~X11Fonts();
  X11Fonts(const X11Fonts&) = delete;
  X11Fonts& operator=(const X11Fonts&) = delete;

  // The font of that face whose em is that many pixels high (a Windows character height); kept
  // open until the back end ends. Null for a symbol face that fontconfig lacks, and when not even
  // the core font can be had.
  const X11Font* Get(const std::string& face, int pixelHeight);

 private:
  std::optional<std::string> FamilyFor(const std::string& face);
  const X11Font* CoreFont();

  Display* display_;
  int screen_;
  std::map<std::string, std::optional<std::string>> families_;  // by the layout's face
  std::map<std::pair<std::string, int>, X11Font> fonts_;
  std::optional<X11Font> core_;  // loaded when first needed; its font may be null
};

// Marlett: the face of the window's glyphs, which a text face cannot stand in for.
bool IsSymbolFace(const std::string& face);

// The advance of the text in pixels. Text that is not UTF-8 is taken as Latin-1.
int TextWidth(Display* display, const X11Font& font, const std::string& text);
// Draws the text with its baseline at y and its origin at x, without background, on the draw's
// drawable; the core font draws through the GC, whose foreground and font it changes.
void DrawText(XftDraw* draw, GC gc, const XftColor& colour, const X11Font& font, int x, int y,
              const std::string& text);
