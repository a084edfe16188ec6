// X11Backend: the window system of the Linux build on Xlib, the Shape extension and Xft.
// It owns the display connection, routes each X event to the window it belongs to, keeps the
// timers and runs the message loop: one X event, one quit, one paint or one due timer at a time.
#pragma once

#include <X11/Xlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/x11/region.h"
#include "platform/x11/timers.h"

class X11Clipboard;
class X11Fonts;

// The atoms this back end speaks, interned once.
struct X11Atoms {
  Atom wmProtocols, wmDeleteWindow, motifWmHints, netWmName, utf8String, netActiveWindow,
      netSupportingWmCheck, netWmWindowType, netWmWindowTypeDialog, netWmState, netWmStateModal,
      netWmPid, clipboard, targets;
};

// An X window of this back end: it takes the events the server sends it and paints on request.
class X11EventTarget {
 public:
  virtual ~X11EventTarget() = default;
  virtual void HandleEvent(const XEvent& event) = 0;
  virtual void Paint() {}
  // The display's resolution (Xft.dpi) changed from one number of pixels per inch to another.
  virtual void DpiChanged(int /*previous*/, int /*current*/) {}
};

class X11Backend : public backend::Backend {
 public:
  X11Backend();
  ~X11Backend() override;

  void SetApplicationTitle(const std::string& title) override;
  backend::ScreenArea PrimaryScreen() override;
  std::unique_ptr<backend::NativeWindow> CreateWindow(const backend::WindowParams& params,
                                                      backend::WindowEvents& events) override;
  backend::RegionHandle CreateEllipticRegion(int left, int top, int right, int bottom) override;
  int StartTimer(unsigned intervalMs, backend::TimerEvents& events) override;
  void StopTimer(int id) override;
  void WaitAndDispatch(backend::LoopEvents& loop) override;
  void DispatchPending(backend::LoopEvents& loop) override;
  void PostQuit() override;
  void ShowErrorBox(const std::string& caption, const std::string& text,
                    backend::NativeWindow* owner) override;

  // For the windows of this back end.
  Display* XDisplay() const { return display_; }
  int Screen() const { return screen_; }
  Window Root() const { return root_; }
  const X11Atoms& Atoms() const { return atoms_; }
  const std::string& ApplicationTitle() const { return title_; }
  X11Fonts& Fonts() { return *fonts_; }
  X11Clipboard& Clipboard() { return *clipboard_; }
  unsigned long PixelOf(backend::Colour colour) const;

  void Register(Window window, X11EventTarget& target);
  void Unregister(Window window);
  // Queues a paint of the target, done when no X event is waiting.
  void RequestPaint(X11EventTarget& target);
  // Takes the region out of the back end's keeping; null when the handle names none.
  std::unique_ptr<EllipticRegion> TakeRegion(backend::RegionHandle handle);
  // Hands the region back, when the window system refused it.
  void KeepRegion(std::unique_ptr<EllipticRegion> region);
  // One step of a modal loop: dispatches one message other than the quit, or waits for one.
  void ModalStep();
  bool WindowManagerRunning() const;
  // Gives the window the keyboard focus: through the window manager when one is running.
  void Activate(Window window);
  // Names a top-level window with the application title (WM_NAME, _NET_WM_NAME, WM_CLASS), now
  // and whenever the title changes.
  void AddTopLevel(Window window);

 private:
  struct ChannelPlace {
    ChannelPlace() = default;
    explicit ChannelPlace(unsigned long mask);
    unsigned long Place(unsigned value) const;
    int shift = 0, bits = 0;
  };

  bool DispatchOne(backend::LoopEvents* loop);
  bool DispatchXEvent();
  bool DispatchPaint();
  void FollowXftDpi();
  bool DispatchTimer();
  void WaitForMessage();
  void NameTopLevel(Window window) const;

  Display* display_ = nullptr;
  int screen_ = 0;
  Window root_ = 0;
  X11Atoms atoms_{};
  ChannelPlace red_, green_, blue_;
  std::string title_;
  std::unique_ptr<X11Fonts> fonts_;
  std::unique_ptr<X11Clipboard> clipboard_;
  std::map<Window, X11EventTarget*> targets_;
  std::vector<Window> topLevels_;
  std::vector<X11EventTarget*> paintQueue_;
  std::vector<std::unique_ptr<EllipticRegion>> regions_;
  TimerQueue timers_;
  int quitsPosted_ = 0;
  int dpi_ = 96;  // Xft.dpi as last read
};
