// X11Context: the state that the parts of the X11 back end share: the display connection, the
// atoms, the pixel layout of the visual, the fonts, the clipboard, the application title, which
// window takes which event, the paints queued and the regions kept.
#pragma once

#include <X11/Xlib.h>

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/icon_images.h"
#include "platform/x11/atoms.h"
#include "platform/x11/event_target.h"
#include "platform/x11/region.h"

class X11Clipboard;
class X11Fonts;

class X11Context {
 public:
  // Takes over the open connection, which it closes when it ends.
  explicit X11Context(Display* display);
  ~X11Context();
  X11Context(const X11Context&) = delete;
  X11Context& operator=(const X11Context&) = delete;

  Display* XDisplay() const { return display_; }
  int Screen() const { return screen_; }
  Window Root() const { return root_; }
  const X11Atoms& Atoms() const { return atoms_; }
  X11Fonts& Fonts() { return *fonts_; }
  X11Clipboard& Clipboard() { return *clipboard_; }
  unsigned long PixelOf(backend::Colour colour) const;

  void Register(Window window, X11EventTarget& target);
  void Unregister(Window window);
  // Gives the event to the target of its window; an event for no window of ours goes nowhere.
  void Deliver(const XEvent& event);
  void TellDpiChanged(int previous, int current);
  // Queues a paint of the target, done when no X event is waiting.
  void RequestPaint(X11EventTarget& target);
  // Paints the target queued first; false when none is queued.
  bool PaintNext();

  // Keeps the region until a window takes it; its handle.
  backend::RegionHandle KeepRegion(std::unique_ptr<EllipticRegion> region);
  // Takes the region out of the keeping; null when the handle names none.
  std::unique_ptr<EllipticRegion> TakeRegion(backend::RegionHandle handle);

  bool WindowManagerRunning() const;
  // Gives the window the keyboard focus: through the window manager when one is running.
  void Activate(Window window);
  // Names a top-level window with the application title (WM_NAME, _NET_WM_NAME, WM_CLASS) and
  // gives it the application icon (_NET_WM_ICON), now and whenever either changes.
  void AddTopLevel(Window window);
  void SetApplicationTitle(const std::string& title);
  // The icon as the bytes of an .ico file, which must stay where they are while the context
  // lasts; each top-level window gets its images, decoded when it is named.
  void SetApplicationIcon(std::span<const unsigned char> iconFile);

 private:
  struct ChannelPlace {
    ChannelPlace() = default;
    explicit ChannelPlace(unsigned long mask);
    unsigned long Place(unsigned value) const;
    int shift = 0, bits = 0;
  };

  void NameTopLevel(Window window) const;

  Display* display_;
  int screen_;
  Window root_;
  X11Atoms atoms_;
  ChannelPlace red_, green_, blue_;
  std::string title_;
  std::span<const unsigned char> iconFile_;
  std::unique_ptr<X11Fonts> fonts_;
  std::unique_ptr<X11Clipboard> clipboard_;
  std::map<Window, X11EventTarget*> targets_;
  std::vector<Window> topLevels_;
  std::vector<X11EventTarget*> paintQueue_;
  std::vector<std::unique_ptr<EllipticRegion>> regions_;
};
