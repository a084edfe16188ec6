// SimBackend: a deterministic window system for tests, with a virtual clock, timers due on it, a
// queue of scripted input, and records of what the form layer asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/sim/window.h"

using SimMillis = std::uint64_t;

// How a window is shown: activated (it then gets the focus), or shown without the focus, as
// when the program was started minimised and the test activates it later.
enum class SimShowMode { activated, withoutActivation };

struct ErrorBoxRecord {
  std::string caption, text;
  backend::NativeWindow* owner = nullptr;
  SimMillis at = 0;
};

struct EllipticRegionRecord {
  int left = 0, top = 0, right = 0, bottom = 0;
  backend::RegionHandle handle = 0;
};

class SimBackend final : public backend::Backend {
 public:
  SimBackend() = default;
  SimBackend(const SimBackend&) = delete;
  SimBackend& operator=(const SimBackend&) = delete;

  // --- Configuration ---
  void SetPrimaryScreen(const backend::ScreenArea& screen) { screen_ = screen; }
  void SetShowMode(SimShowMode mode) { showMode_ = mode; }
  void SetWindowTextColour(backend::Colour colour) { windowTextColour_ = colour; }
  void SetWindowColour(backend::Colour colour) { windowColour_ = colour; }
  void SetButtonFaceColour(backend::Colour colour) { buttonFaceColour_ = colour; }
  void SetHighContrast(bool on) { highContrast_ = on; }
  // StartTimer fails while that many timers run.
  void LimitTimers(std::size_t count) { timerLimit_ = count; }
  // CreateEllipticRegion fails from now on.
  void FailRegions() { regionsFail_ = true; }
  // How far the pointer travels during each window move, and so the window with it. A move takes
  // the queued pointer input up to the left button's release, and lasts until then.
  void SetPointerTravel(int dx, int dy) { pointerTravel_ = {dx, dy}; }
  // How wide text is: each byte advances by that percentage of the font's pixel height, the sum
  // rounded down. At the default every caption of the installer fits its box at any scale.
  void SetTextAdvance(int percentOfHeight) { textAdvancePercent_ = percentOfHeight; }

  // --- Script: input for the most recently created window, at virtual times. Items due at the
  // same time are dispatched in the order they were scheduled; a timer's next tick counts as
  // scheduled when the timer was started or last ticked. ---
  void MouseDownAt(SimMillis at, backend::MouseButton button, int x, int y, unsigned shift);
  void MouseUpAt(SimMillis at, backend::MouseButton button, int x, int y, unsigned shift);
  void MouseMoveAt(SimMillis at, int x, int y, unsigned shift);
  void FocusEnteredAt(SimMillis at);
  void KeyDownAt(SimMillis at, backend::Key key);
  void CloseRequestAt(SimMillis at);
  // The window came to a display of another resolution; suggested is its rectangle there.
  void DpiChangeAt(SimMillis at, int dpi, const backend::Rect& suggested);
  // Runs the action when dispatched, as a stand-in for anything else that happens then.
  void At(SimMillis at, std::function<void()> action);
  // Moves the clock on without dispatching anything: what falls due meanwhile waits for the
  // next pump or wait.
  void Advance(unsigned milliseconds) { now_ += milliseconds; }
  SimMillis Now() const { return now_; }

  // --- Records ---
  const std::string& ApplicationTitle() const { return title_; }
  const std::vector<ErrorBoxRecord>& ErrorBoxes() const { return errorBoxes_; }
  const std::vector<EllipticRegionRecord>& EllipticRegions() const { return regions_; }
  // The virtual times at which ticks were dispatched, of all timers.
  const std::vector<SimMillis>& TickTimes() const { return tickTimes_; }
  // When each running timer ticks next.
  std::vector<SimMillis> PendingTicks() const;
  // Whether a wait found that nothing would ever happen again, and so posted a quit.
  bool WentIdle() const { return wentIdle_; }
  // The most recently created window that still exists; throws when there is none.
  SimWindow& LastWindow() const;

  // --- backend::Backend ---
  void SetApplicationTitle(const std::string& title) override { title_ = title; }
  // The simulated window system has no taskbar to show an icon in.
  void SetApplicationIcon(const std::string&) override {}
  backend::ScreenArea PrimaryScreen() override { return screen_; }
  backend::Colour WindowTextColour() override { return windowTextColour_; }
  backend::Colour WindowColour() override { return windowColour_; }
  backend::Colour ButtonFaceColour() override { return buttonFaceColour_; }
  bool HighContrast() override { return highContrast_; }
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
  friend class SimWindow;

  using Dispatch = std::function<void(backend::LoopEvents&)>;
  // Due time, then the order of scheduling.
  using Slot = std::pair<SimMillis, std::uint64_t>;
  enum class Input { other, pointer, leftRelease };
  struct Queued {
    Dispatch dispatch;
    Input input = Input::other;
  };
  struct Timer {
    unsigned interval;
    Slot next;
    backend::TimerEvents* events;
  };

  void Schedule(SimMillis at, Dispatch dispatch, Input input = Input::other);
  void ForWindow(SimMillis at, Input input, std::function<void(backend::WindowEvents&)> deliver);
  void TakePointerInputOfWindowMove();
  // Dispatches the earliest item due by the limit; false when there is none.
  bool DispatchNext(backend::LoopEvents& loop, SimMillis limit);
  void TickTimer(int id);
  void WindowGone(const SimWindow& window);
  void WindowShown();

  backend::ScreenArea screen_{1920, 1080, 0, 0};
  SimShowMode showMode_ = SimShowMode::activated;
  backend::Colour windowTextColour_ = backend::Rgb(0, 0, 0);
  backend::Colour windowColour_ = backend::Rgb(255, 255, 255);
  backend::Colour buttonFaceColour_ = backend::Rgb(240, 240, 240);
  bool highContrast_ = false;
  std::size_t timerLimit_ = std::numeric_limits<std::size_t>::max();
  bool regionsFail_ = false;
  std::pair<int, int> pointerTravel_{0, 0};
  int textAdvancePercent_ = 40;

  SimMillis now_ = 0;
  std::uint64_t nextOrder_ = 0;
  std::map<Slot, Queued> queue_;
  std::map<int, Timer> timers_;
  int nextTimerId_ = 1;
  std::vector<SimWindow*> windows_;

  std::string title_;
  std::vector<ErrorBoxRecord> errorBoxes_;
  std::vector<EllipticRegionRecord> regions_;
  std::vector<SimMillis> tickTimes_;
  bool wentIdle_ = false;
};
