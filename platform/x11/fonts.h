// X11Fonts: the Xft fonts of the X11 back end, chosen by face and pixel height, and one-line text.
#pragma once

#include <X11/Xft/Xft.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

class X11Fonts {
 public:
  X11Fonts(Display* display, int screen);
  ~X11Fonts();
  X11Fonts(const X11Fonts&) = delete;
  X11Fonts& operator=(const X11Fonts&) = delete;

  // The font of that face whose em is that many pixels high (a Windows character height); kept
  // open until the back end ends. Null for a symbol face that fontconfig lacks, and when it has
  // no font at all.
  XftFont* Get(const std::string& face, int pixelHeight);

 private:
  std::optional<std::string> FamilyFor(const std::string& face);

  Display* display_;
  int screen_;
  std::map<std::string, std::optional<std::string>> families_;  // by the layout's face
  std::map<std::pair<std::string, int>, XftFont*> fonts_;
};

// Marlett: the face of the window's glyphs, which a text face cannot stand in for.
bool IsSymbolFace(const std::string& face);

// The advance of the text in pixels. Text that is not UTF-8 is taken as Latin-1.
int TextWidth(Display* display, XftFont* font, const std::string& text);
// Draws the text with its baseline at y and its origin at x, without background.
void DrawText(XftDraw* draw, const XftColor& colour, XftFont* font, int x, int y,
              const std::string& text);
