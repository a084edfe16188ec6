// What a window system provides to the portable form layer (forms.cpp): one interface.
// A back end only translates its system's messages into calls of WindowEvents, TimerEvents and
// LoopEvents; every rule of routing, arming, closing and painting order lives in forms.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace backend {

// A colour value: red in bits 0-7, green in bits 8-15, blue in bits 16-23.
using Colour = std::uint32_t;
constexpr Colour Rgb(unsigned red, unsigned green, unsigned blue) {
  return red | green << 8 | blue << 16;
}
constexpr unsigned RedOf(Colour c) {
  return c & 0xFF;
}
constexpr unsigned GreenOf(Colour c) {
  return c >> 8 & 0xFF;
}
constexpr unsigned BlueOf(Colour c) {
  return c >> 16 & 0xFF;
}

// A box in pixels: left, top, width, height; client pixels unless said otherwise.
struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  bool Contains(int x, int y) const {
    return x >= left && x < left + width && y >= top && y < top + height;
  }
  bool Empty() const { return width <= 0 || height <= 0; }
  int Right() const { return left + width; }
  int Bottom() const { return top + height; }
  bool operator==(const Rect&) const = default;
};

// The pixels that both boxes hold; empty where they hold none in common.
inline Rect Overlap(const Rect& a, const Rect& b) {
  const int left = std::max(a.left, b.left), top = std::max(a.top, b.top);
  const int right = std::min(a.Right(), b.Right()), bottom = std::min(a.Bottom(), b.Bottom());
  if (right <= left || bottom <= top) {
    return {};
  }
  return {left, top, right - left, bottom - top};
}

// The smallest box that holds both; an empty box adds nothing.
inline Rect Span(const Rect& a, const Rect& b) {
  if (a.Empty()) {
    return b;
  }
  if (b.Empty()) {
    return a;
  }
  const int left = std::min(a.left, b.left), top = std::min(a.top, b.top);
  return {left, top, std::max(a.Right(), b.Right()) - left, std::max(a.Bottom(), b.Bottom()) - top};
}

struct Font {
  std::string face;
  int pixelHeight = 0;  // character height in pixels, internal leading excluded
  Colour colour = 0;
  bool operator==(const Font&) const = default;
};

enum class TextAlign { left, centre };

// A decoded 24-bit picture: rows from top to bottom, 3 bytes per pixel in the order blue, green,
// red, no padding between rows.
struct Bitmap24 {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgr;
};

// The drawing operations of a paint; valid only during WindowEvents::Paint.
class Canvas {
 public:
  virtual ~Canvas() = default;
  // An ellipse inscribed in the box, filled, with a solid outline 1 pixel wide inside the box.
  virtual void Ellipse(const Rect& box, Colour fill, Colour outline) = 0;
  // One line of text at the top of the box, without background, clipped to the box.
  virtual void Text(const Rect& box, const std::string& text, const Font& font,
                    TextAlign align) = 0;
  // The picture, opaque and unscaled, with its top left corner at (left, top).
  virtual void Picture(int left, int top, const Bitmap24& picture) = 0;
};

enum class MouseButton { left, right, middle };

// The keys that the portable form acts on; a back end delivers no other.
enum class Key { escape, enter, space };

// The modifier keys and mouse buttons held during a mouse event.
enum ShiftFlag : unsigned {
  shiftKey = 1u << 0,
  altKey = 1u << 1,
  ctrlKey = 1u << 2,
  leftButton = 1u << 3,
  rightButton = 1u << 4,
  middleButton = 1u << 5,
};

// What an element of a window is to a screen reader.
enum class AccessibleRole { staticText, pushButton, graphic, progressBar };

// Where a progress bar stands within its range.
struct AccessibleRange {
  int minimum = 0, maximum = 0, current = 0;
};

// One element of a window as assistive technology sees it.
struct AccessibleElement {
  AccessibleRole role = AccessibleRole::staticText;
  std::string name;
  std::string value;                     // what a progress bar stands at; empty for the others
  std::optional<AccessibleRange> range;  // the same as numbers, for a progress bar
  std::string defaultAction;             // what the element's default action is called; empty: none
  bool visible = true;
  bool focusable = false;
  bool focused = false;
  Rect box;  // client pixels
};

// The accessible tree of a window: the window itself, named, and its elements in creation order.
struct AccessibleTree {
  std::string name;
  std::vector<AccessibleElement> children;
};

// What changed in one element of the tree.
enum class AccessibleChange { name, shown, hidden, value, focus };

// What the window system tells the portable form. Coordinates are client pixels.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // Draw what lies in the dirty box, but not the progress controls; the back end has filled the
  // box with the background and clips every drawing to it, so what lies outside stays as it was.
  virtual void Paint(Canvas& canvas, const Rect& dirty) = 0;
  virtual void MouseDown(MouseButton button, int x, int y, unsigned shift) = 0;
  virtual void MouseUp(MouseButton button, int x, int y, unsigned shift) = 0;
  virtual void MouseMove(int x, int y, unsigned shift) = 0;
  // The keyboard focus entered the window (each time it does).
  virtual void FocusEntered() = 0;
  // A key went down while the window had the keyboard focus (Enter of the keypad too).
  virtual void KeyDown(Key key) = 0;
  // The user or another program asked the window to close (system close command, Alt+F4, ...).
  virtual void CloseRequested() = 0;
  // The window came to a display of another resolution (dpi pixels per inch). Suggested is the
  // rectangle in screen pixels that the window should take there; the window has no frame, so
  // it is the client area's.
  virtual void DpiChanged(int dpi, const Rect& suggested) = 0;
  // The window's accessible tree as it stands now.
  virtual AccessibleTree Accessible() = 0;
  // The element of the tree whose box holds the point and that lies above the others there; none
  // where the window itself is hit.
  virtual std::optional<std::size_t> AccessibleChildAt(int x, int y) = 0;
  // A screen reader asked for the element's default action.
  virtual void AccessibleDefaultAction(std::size_t child) = 0;
};

class TimerEvents {
 public:
  virtual ~TimerEvents() = default;
  virtual void Tick() = 0;
};

class LoopEvents {
 public:
  virtual ~LoopEvents() = default;
  // The quit message posted by PostQuit was taken from the queue.
  virtual void QuitReceived() = 0;
};

// An opaque region handle of the window system; 0 is no region.
using RegionHandle = std::uintptr_t;

// A progress control, a child window above everything drawn on its parent. It takes no mouse
// input of its own: the parent receives the mouse over it.
class NativeProgressBar {
 public:
  virtual ~NativeProgressBar() = default;
  virtual void SetRange(int minimum, int maximum) = 0;
  virtual void SetPosition(int position) = 0;
  virtual void SetVisible(bool visible) = 0;
  // Moves and sizes the control; the box is in its parent's client pixels.
  virtual void SetBounds(const Rect& box) = 0;
};

struct WindowParams {
  int left = 0, top = 0;  // screen position of the client area's top left corner
  int clientWidth = 0, clientHeight = 0;
  Colour background = 0;
  std::string text;  // window text, shown nowhere as there is no title bar
};

// A frameless top-level window, created hidden.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  // Makes the region the window's outline; on success the window system owns the region.
  virtual bool SetRegion(RegionHandle region, bool redraw) = 0;
  // Shows the window in the state that the program was started with and, normally, activates it.
  virtual void ShowAsStarted() = 0;
  // Moves and sizes the window; the rectangle is the client area's, in screen pixels.
  virtual void SetBounds(const Rect& screenRect) = 0;
  // Marks the box for repainting at the next handling of messages.
  virtual void Invalidate(const Rect& box) = 0;
  // The width in pixels of the text in one line in the font, as Canvas::Text draws it.
  virtual int TextWidth(const std::string& text, const Font& font) = 0;
  // Holds the mouse for the window while a button is down, so that moves outside still arrive.
  virtual void CaptureMouse() = 0;
  virtual void ReleaseCapture() = 0;
  // The window system's own move of the window with the pointer; returns when the button is up.
  virtual void MoveWithPointer() = 0;
  virtual std::unique_ptr<NativeProgressBar> CreateProgressBar(const Rect& box) = 0;
  // The element of the window's accessible tree (its index there) changed so; a window system
  // without a bridge to assistive technology tells nobody.
  virtual void AccessibleChanged(std::size_t /*child*/, AccessibleChange /*change*/) {}
};

// The usable part of the screen: the primary screen's size and the desktop's top left corner,
// and the resolution of the display that a window centred on it opens on.
struct ScreenArea {
  int width = 0, height = 0;
  int desktopLeft = 0, desktopTop = 0;
  int dpi = 96;           // pixels per inch
  int left = 0, top = 0;  // where the primary screen lies on the desktop
};

class Backend {
 public:
  virtual ~Backend() = default;

  // The application title: the text of the program's taskbar entry.
  virtual void SetApplicationTitle(const std::string& title) = 0;
  // The application icon, for the taskbar and the window switcher: the program's icon resource
  // of that name.
  virtual void SetApplicationIcon(const std::string& resourceName) = 0;
  virtual ScreenArea PrimaryScreen() = 0;
  // The colour of window text in the user's colour scheme; black where the system has none.
  virtual Colour WindowTextColour() { return Rgb(0, 0, 0); }
  // The colours of a window's background and of a button's face in the user's colour scheme;
  // Windows' defaults where the system has none.
  virtual Colour WindowColour() { return Rgb(255, 255, 255); }
  virtual Colour ButtonFaceColour() { return Rgb(240, 240, 240); }
  // Whether the user turned the system's high-contrast mode on; off where the system has none.
  virtual bool HighContrast() { return false; }
  virtual std::unique_ptr<NativeWindow> CreateWindow(const WindowParams& params,
                                                     WindowEvents& events) = 0;
  // An elliptic region with that bounding box in window coordinates; 0 when it cannot be made.
  virtual RegionHandle CreateEllipticRegion(int left, int top, int right, int bottom) = 0;

  // Starts a periodic timer; returns its id, or 0 when the system has no timer left.
  virtual int StartTimer(unsigned intervalMs, TimerEvents& events) = 0;
  virtual void StopTimer(int id) = 0;

  // Takes one message (an event, a due timer or the quit) and dispatches it; waits when there
  // is none.
  virtual void WaitAndDispatch(LoopEvents& loop) = 0;
  // Dispatches every message already queued, due timers included, then returns.
  virtual void DispatchPending(LoopEvents& loop) = 0;
  // Posts a quit message to the queue; nothing else.
  virtual void PostQuit() = 0;

  // A modal error box with a stop icon and one OK button; no other window of the program takes
  // input while it is open. Returns when it is dismissed.
  virtual void ShowErrorBox(const std::string& caption, const std::string& text,
                            NativeWindow* owner) = 0;
};

// The window system of the build; defined by the real back end.
Backend& PlatformBackend();

}  // namespace backend
