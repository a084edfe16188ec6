// X11Backend: the window system of the Linux build on Xlib, the Shape extension and Xft.
// It opens the display connection for the shared context, makes the windows and the error box,
// keeps the timers and runs the message loop: one X event, one quit, one paint or one due timer
// at a time.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/system.h"
#include "platform/x11/accessibility.h"
#include "platform/x11/context.h"
#include "platform/x11/timers.h"

class X11Backend : public backend::Backend {
 public:
  X11Backend();

  void SetApplicationTitle(const std::string& title) override;
  void SetApplicationIcon(const std::string& resourceName) override;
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

 private:
  // One step of a modal loop: dispatches one message other than the quit, or waits for one.
  void ModalStep();
  bool DispatchOne(backend::LoopEvents* loop);
  bool DispatchXEvent();
  void FollowXftDpi();
  bool DispatchTimer();
  void WaitForMessage();

  // The icon's file, which the context decodes for each top-level window; declared before the
  // context, so that it goes after it.
  std::unique_ptr<PayloadResource> iconFile_;
  X11Context context_;
  X11Accessibility accessibility_;
  std::string title_;  // the application title, which names the program on the accessibility bus
  TimerQueue timers_;
  int quitsPosted_ = 0;
  int dpi_ = 96;  // Xft.dpi as last read
};
