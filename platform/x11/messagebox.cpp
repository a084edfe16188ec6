// The error box of the X11 back end, laid out and drawn like a classic Windows message box with
// the stop icon and one OK button. Enter, Space and Escape press OK; Ctrl+C copies the box.
#include "platform/x11/messagebox.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/x11/canvas.h"
#include "platform/x11/clipboard.h"
#include "platform/x11/fonts.h"
#include "platform/x11/monitors.h"
#include "platform/x11/toplevel.h"

namespace {

constexpr const char* kFace = "Tahoma";
constexpr int kFontHeight = 11;
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75, kButtonHeight = 23;
constexpr int kMinimumWidth = 120;
constexpr int kScreenMargin = 8;  // kept free of the box on both sides of the screen
constexpr int kFrameWidth = 3, kCaptionHeight = 18;
constexpr backend::Colour kFaceColour = backend::Rgb(192, 192, 192);
constexpr backend::Colour kWhite = backend::Rgb(255, 255, 255);
constexpr backend::Colour kBlack = backend::Rgb(0, 0, 0);
constexpr backend::Colour kShadow = backend::Rgb(128, 128, 128);
constexpr backend::Colour kLight = backend::Rgb(223, 223, 223);
constexpr backend::Colour kCaption = backend::Rgb(0, 0, 128);
constexpr backend::Colour kStopRed = backend::Rgb(255, 0, 0);
constexpr backend::Colour kStopRim = backend::Rgb(128, 0, 0);
constexpr const char* kDashes = "---------------------------\r\n";
constexpr long kBoxEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask |
                            KeyPressMask | StructureNotifyMask | PropertyChangeMask;

// The length of the longest start of the text, in whole UTF-8 characters, that is at most
// maxWidth wide; at least one character, so that every line holds something.
size_t FittingLength(Display* display, const X11Font& font, const std::string& text, int maxWidth) {
  const auto characterEnd = [&text](size_t at) {
    do {
      ++at;
    } while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    return at;
  };
  size_t fits = characterEnd(0);
  for (size_t next = characterEnd(fits); fits < text.size(); next = characterEnd(fits)) {
    if (TextWidth(display, font, text.substr(0, next)) > maxWidth) {
      break;
    }
    fits = next;
  }
  return fits;
}

// The text's lines, each broken between words to fit the width, as a Windows message box breaks
// them; a word wider than that is broken between its characters.
std::vector<std::string> WrapText(Display* display, const X11Font& font, const std::string& text,
                                  int maxWidth) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string paragraph = text.substr(start, end - start);
    std::erase(paragraph, '\r');
    std::string line;
    size_t word = 0;
    while (word <= paragraph.size()) {
      size_t wordEnd = paragraph.find(' ', word);
      if (wordEnd == std::string::npos)
        wordEnd = paragraph.size();
      const std::string candidate =
          (line.empty() ? "" : line + " ") + paragraph.substr(word, wordEnd - word);
      if (!line.empty() && TextWidth(display, font, candidate) > maxWidth) {
        lines.push_back(line);
        line = paragraph.substr(word, wordEnd - word);
      } else {
        line = candidate;
      }
      while (TextWidth(display, font, line) > maxWidth) {
        const size_t fits = FittingLength(display, font, line, maxWidth);
        lines.push_back(line.substr(0, fits));
        line.erase(0, fits);
      }
      word = wordEnd + 1;
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Cuts the end of the line so that "..." fits after it, as Windows ends a text cut short.
void EndWithEllipsis(Display* display, const X11Font& font, std::string& line, int maxWidth) {
  const std::string ellipsis = "...";
  const int room = maxWidth - TextWidth(display, font, ellipsis);
  if (TextWidth(display, font, line) > room) {
    line.resize(FittingLength(display, font, line, room));
  }
  line += ellipsis;
}

}  // namespace

X11MessageBox::X11MessageBox(X11Context& context, const std::string& caption,
                             const std::string& text, Window owner)
    : context_(context),
      display_(context.XDisplay()),
      caption_(caption),
      text_(text),
      font_(context.Fonts().Get(kFace, kFontHeight)),
      framed_(!context.WindowManagerRunning()),
      surface_(context, Layout(font_), kFaceColour, kBoxEvents, *this) {
  const Window window = surface_.XWindow();
  const X11Atoms& atoms = context.Atoms();
  SetTopLevelHints(display_, window, atoms, surface_.Frame());
  SetWindowTitle(display_, window, atoms, caption);
  if (owner != None) {
    XSetTransientForHint(display_, window, owner);
  }
  XChangeProperty(display_, window, atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&atoms.netWmWindowTypeDialog), 1);
  XChangeProperty(display_, window, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&atoms.netWmStateModal), 1);
}

// Icon at the top left, the text beside it (centred on the icon when shorter), OK centred below.
// The text is at most five eighths of the work area wide, or, where that would make the box
// taller than the work area, as wide as the work area less its margins allows; the lines that
// would still make it taller are left out, and the last one shown ends in "...". The box's frame
// is centred on the work area, the box's own or, once the window manager has told its size, the
// window manager's.
backend::Rect X11MessageBox::Layout(const X11Font* font) {
  const backend::Rect area = PrimaryWorkArea(display_, context_.Screen());
  const int frameWidth = framed_ ? 2 * kFrameWidth : decoration_.left + decoration_.right;
  const int frameHeight =
      framed_ ? 2 * kFrameWidth + kCaptionHeight : decoration_.top + decoration_.bottom;
  const int widestText =
      std::max(area.width - 2 * kScreenMargin - frameWidth - 3 * kMargin - kIconSize, 1);
  const int usualText = std::min(area.width * 5 / 8 - 2 * kMargin - kIconSize, widestText);
  const int tallestText = area.height - 3 * kMargin - kButtonHeight - frameHeight;
  lineHeight_ = font ? font->ascent + font->descent : kFontHeight;
  lines_ = font ? WrapText(display_, *font, text_, usualText) : std::vector<std::string>{};
  const auto fittingLines = static_cast<size_t>(std::max(tallestText / lineHeight_, 1));
  if (lines_.size() > fittingLines) {
    lines_ = WrapText(display_, *font, text_, widestText);
  }
  if (lines_.size() > fittingLines) {
    lines_.resize(fittingLines);
    EndWithEllipsis(display_, *font, lines_.back(), widestText);
  }
  int textWidth = 0;
  for (const std::string& line : lines_) {
    textWidth = std::max(textWidth, TextWidth(display_, *font, line));
  }
  const int textHeight = lineHeight_ * static_cast<int>(lines_.size());
  const int bodyHeight = std::max(kIconSize, textHeight);
  width_ = std::max({kMargin + kIconSize + kMargin + textWidth + kMargin,
                     kButtonWidth + 2 * kMargin, kMinimumWidth});
  height_ = kMargin + bodyHeight + kMargin + kButtonHeight + kMargin;
  icon_ = {kMargin, kMargin, kIconSize, kIconSize};
  textBox_ = {2 * kMargin + kIconSize, kMargin + (bodyHeight - textHeight) / 2, textWidth,
              textHeight};
  button_ = {(width_ - kButtonWidth) / 2, kMargin + bodyHeight + kMargin, kButtonWidth,
             kButtonHeight};
  if (framed_) {
    for (backend::Rect* box : {&icon_, &textBox_, &button_}) {
      box->left += kFrameWidth;
      box->top += kFrameWidth + kCaptionHeight;
    }
    width_ += 2 * kFrameWidth;
    height_ += 2 * kFrameWidth + kCaptionHeight;
  }
  // The place asked for is that of the window manager's frame, as the default gravity has it.
  const int outerWidth = framed_ ? width_ : width_ + frameWidth;
  const int outerHeight = framed_ ? height_ : height_ + frameHeight;
  return {area.left + std::max((area.width - outerWidth) / 2, 0),
          area.top + std::max((area.height - outerHeight) / 2, 0), width_, height_};
}

// A window manager that follows the EWMH tells the size of its frame before it maps the box when
// asked, and again whenever it frames it.
void X11MessageBox::Show() {
  activateOnMap_ = true;
  const Window window = surface_.XWindow();
  if (!framed_) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = context_.Atoms().netRequestFrameExtents;
    request.xclient.format = 32;
    XSendEvent(display_, context_.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
  }
  XMapRaised(display_, window);
}

// The box is laid out anew for the window manager's frame, so that the frame too keeps within
// the work area.
void X11MessageBox::TakeFrameExtents() {
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char* data = nullptr;
  Decoration decoration = decoration_;
  if (XGetWindowProperty(display_, surface_.XWindow(), context_.Atoms().netFrameExtents, 0, 4,
                         False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) == Success &&
      count == 4) {
    const long* sides = reinterpret_cast<const long*>(data);
    decoration = {static_cast<int>(sides[0]), static_cast<int>(sides[1]),
                  static_cast<int>(sides[2]), static_cast<int>(sides[3])};
  }
  if (data != nullptr) {
    XFree(data);
  }
  if (framed_ || decoration == decoration_) {
    return;
  }
  decoration_ = decoration;
  const backend::Rect frame = Layout(font_);
  FixPlaceAndSize(display_, surface_.XWindow(), frame);
  surface_.MoveResize(frame);
  context_.RequestPaint(*this);
}

void X11MessageBox::HandleEvent(const XEvent& event) {
  switch (event.type) {
    case Expose:
      context_.RequestPaint(*this);
      break;
    case MapNotify:
      if (activateOnMap_) {
        activateOnMap_ = false;
        context_.Activate(surface_.XWindow());
      }
      break;
    case PropertyNotify:
      if (event.xproperty.atom == context_.Atoms().netFrameExtents) {
        TakeFrameExtents();
      }
      break;
    case KeyPress:
      HandleKey(event.xkey);
      break;
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
      HandleButton(event);
      break;
    case ClientMessage:
      if (event.xclient.message_type == context_.Atoms().wmProtocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == context_.Atoms().wmDeleteWindow) {
        dismissed_ = true;
      }
      break;
  }
}

void X11MessageBox::HandleKey(const XKeyEvent& key) {
  XKeyEvent copy = key;
  const KeySym symbol = XLookupKeysym(&copy, 0);
  if (symbol == XK_Return || symbol == XK_KP_Enter || symbol == XK_space || symbol == XK_Escape) {
    dismissed_ = true;
  } else if (symbol == XK_c && (key.state & ControlMask)) {
    context_.Clipboard().Copy(CopiedText());
  }
}

// OK is pressed like a push button: down on it, up on it; it looks sunken while the pointer
// is over it with the button down.
void X11MessageBox::HandleButton(const XEvent& event) {
  bool sunken = buttonSunken_;
  if (event.type == ButtonPress && event.xbutton.button == Button1) {
    buttonHeld_ = button_.Contains(event.xbutton.x, event.xbutton.y);
    sunken = buttonHeld_;
  } else if (event.type == ButtonRelease && event.xbutton.button == Button1) {
    dismissed_ = buttonHeld_ && button_.Contains(event.xbutton.x, event.xbutton.y);
    buttonHeld_ = false;
    sunken = false;
  } else if (event.type == MotionNotify && buttonHeld_) {
    sunken = button_.Contains(event.xmotion.x, event.xmotion.y);
  }
  if (sunken != buttonSunken_) {
    buttonSunken_ = sunken;
    context_.RequestPaint(*this);
  }
}

std::string X11MessageBox::CopiedText() const {
  return std::string(kDashes) + caption_ + "\r\n" + kDashes + text_ + "\r\n" + kDashes +
         "OK   \r\n" + kDashes;
}

void X11MessageBox::Paint() {
  surface_.Fill({0, 0, width_, height_}, kFaceColour);
  if (framed_) {
    DrawFrameAndCaption();
  }
  DrawStopIcon();
  if (font_ != nullptr) {
    const XftColor black = XftColourOf(context_, kBlack);
    int baseline = textBox_.top + font_->ascent;
    for (const std::string& line : lines_) {
      DrawText(surface_.Draw(), surface_.Gc(), black, *font_, textBox_.left, baseline, line);
      baseline += lineHeight_;
    }
  }
  DrawButton();
  surface_.Present();
}

// A raised window edge and a title bar with the caption, as the classic look draws them.
void X11MessageBox::DrawFrameAndCaption() {
  DrawFrame({0, 0, width_, height_}, kFaceColour, kBlack);
  DrawFrame({1, 1, width_ - 2, height_ - 2}, kWhite, kShadow);
  const backend::Rect bar{kFrameWidth, kFrameWidth, width_ - 2 * kFrameWidth, kCaptionHeight - 1};
  surface_.Fill(bar, kCaption);
  if (font_ != nullptr) {
    const int baseline = bar.top + (bar.height - lineHeight_) / 2 + font_->ascent;
    DrawText(surface_.Draw(), surface_.Gc(), XftColourOf(context_, kWhite), *font_, bar.left + 3,
             baseline, caption_);
  }
}

// A red disc with a dark rim and a white cross.
void X11MessageBox::DrawStopIcon() {
  const GC gc = surface_.Gc();
  const Pixmap buffer = surface_.BackBuffer();
  const unsigned size = static_cast<unsigned>(kIconSize - 1);
  XSetForeground(display_, gc, context_.PixelOf(kStopRed));
  XFillArc(display_, buffer, gc, icon_.left, icon_.top, size, size, 0, 360 * 64);
  XSetForeground(display_, gc, context_.PixelOf(kStopRim));
  XDrawArc(display_, buffer, gc, icon_.left, icon_.top, size, size, 0, 360 * 64);
  XSetForeground(display_, gc, context_.PixelOf(kWhite));
  XSetLineAttributes(display_, gc, 3, LineSolid, CapButt, JoinMiter);
  const int near = 10, far = kIconSize - 1 - near;
  XDrawLine(display_, buffer, gc, icon_.left + near, icon_.top + near, icon_.left + far,
            icon_.top + far);
  XDrawLine(display_, buffer, gc, icon_.left + far, icon_.top + near, icon_.left + near,
            icon_.top + far);
  XSetLineAttributes(display_, gc, 0, LineSolid, CapButt, JoinMiter);
}

// The default push button: a black frame, inside it a raised (or, pressed, a flat sunken) edge,
// the caption and the dotted focus rectangle.
void X11MessageBox::DrawButton() {
  const GC gc = surface_.Gc();
  const Pixmap buffer = surface_.BackBuffer();
  const backend::Rect& b = button_;
  surface_.Fill(b, kFaceColour);
  DrawFrame(b, kBlack, kBlack);
  const backend::Rect inner{b.left + 1, b.top + 1, b.width - 2, b.height - 2};
  if (buttonSunken_) {
    DrawFrame(inner, kShadow, kShadow);
  } else {
    DrawFrame(inner, kWhite, kBlack);
    DrawFrame({inner.left + 1, inner.top + 1, inner.width - 2, inner.height - 2}, kLight, kShadow);
  }
  const int shift = buttonSunken_ ? 1 : 0;
  if (font_ != nullptr) {
    const std::string caption = "OK";
    const int x = b.left + (b.width - TextWidth(display_, *font_, caption)) / 2 + shift;
    const int y = b.top + (b.height - lineHeight_) / 2 + font_->ascent + shift;
    DrawText(surface_.Draw(), gc, XftColourOf(context_, kBlack), *font_, x, y, caption);
  }
  const char dots[] = {1, 1};
  XSetForeground(display_, gc, context_.PixelOf(kBlack));
  XSetLineAttributes(display_, gc, 1, LineOnOffDash, CapButt, JoinMiter);
  XSetDashes(display_, gc, 0, dots, 2);
  XDrawRectangle(display_, buffer, gc, b.left + 4 + shift, b.top + 4 + shift,
                 static_cast<unsigned>(b.width - 9), static_cast<unsigned>(b.height - 9));
  XSetLineAttributes(display_, gc, 0, LineSolid, CapButt, JoinMiter);
}

// A 1-pixel frame just inside the box.
void X11MessageBox::DrawFrame(const backend::Rect& box, backend::Colour topLeft,
                              backend::Colour bottomRight) {
  surface_.Fill({box.left, box.top, box.width, 1}, topLeft);
  surface_.Fill({box.left, box.top, 1, box.height}, topLeft);
  surface_.Fill({box.left, box.top + box.height - 1, box.width, 1}, bottomRight);
  surface_.Fill({box.left + box.width - 1, box.top, 1, box.height}, bottomRight);
}
