// SimBackend: the virtual clock, the queue of scripted input and timers, and the records.
#include "platform/sim/backend.h"

#include <algorithm>
#include <stdexcept>

void SimBackend::MouseDownAt(SimMillis at, backend::MouseButton button, int x, int y,
                             unsigned shift) {
  ForWindow(at, Input::pointer,
            [=](backend::WindowEvents& window) { window.MouseDown(button, x, y, shift); });
}

void SimBackend::MouseUpAt(SimMillis at, backend::MouseButton button, int x, int y,
                           unsigned shift) {
  const Input input = button == backend::MouseButton::left ? Input::leftRelease : Input::pointer;
  ForWindow(at, input, [=](backend::WindowEvents& window) { window.MouseUp(button, x, y, shift); });
}

void SimBackend::MouseMoveAt(SimMillis at, int x, int y, unsigned shift) {
  ForWindow(at, Input::pointer,
            [=](backend::WindowEvents& window) { window.MouseMove(x, y, shift); });
}

void SimBackend::FocusEnteredAt(SimMillis at) {
  ForWindow(at, Input::other, [](backend::WindowEvents& window) { window.FocusEntered(); });
}

void SimBackend::KeyDownAt(SimMillis at, backend::Key key) {
  ForWindow(at, Input::other, [=](backend::WindowEvents& window) { window.KeyDown(key); });
}

void SimBackend::CloseRequestAt(SimMillis at) {
  ForWindow(at, Input::other, [](backend::WindowEvents& window) { window.CloseRequested(); });
}

void SimBackend::DpiChangeAt(SimMillis at, int dpi, const backend::Rect& suggested) {
  ForWindow(at, Input::other,
            [=](backend::WindowEvents& window) { window.DpiChanged(dpi, suggested); });
}

void SimBackend::At(SimMillis at, std::function<void()> action) {
  Schedule(at, [action = std::move(action)](backend::LoopEvents&) { action(); });
}

std::vector<SimMillis> SimBackend::PendingTicks() const {
  std::vector<SimMillis> due;
  for (const auto& [id, timer] : timers_) {
    due.push_back(timer.next.first);
  }
  return due;
}

SimWindow& SimBackend::LastWindow() const {
  if (windows_.empty()) {
    throw std::logic_error("no window has been created");
  }
  return *windows_.back();
}

std::unique_ptr<backend::NativeWindow> SimBackend::CreateWindow(const backend::WindowParams& params,
                                                                backend::WindowEvents& events) {
  auto window = std::make_unique<SimWindow>(*this, params, events);
  windows_.push_back(window.get());
  return window;
}

backend::RegionHandle SimBackend::CreateEllipticRegion(int left, int top, int right, int bottom) {
  const backend::RegionHandle handle = regionsFail_ ? 0 : 0x100 + regions_.size();
  regions_.push_back({left, top, right, bottom, handle});
  return handle;
}

int SimBackend::StartTimer(unsigned intervalMs, backend::TimerEvents& events) {
  if (timers_.size() >= timerLimit_) {
    return 0;
  }
  const int id = nextTimerId_++;
  timers_[id] = {intervalMs, {now_ + intervalMs, nextOrder_++}, &events};
  return id;
}

void SimBackend::StopTimer(int id) {
  timers_.erase(id);
}

// Waiting jumps the clock to the next item. When there is none, nothing would ever happen again,
// so the quit stands in for the user closing the program.
void SimBackend::WaitAndDispatch(backend::LoopEvents& loop) {
  if (queue_.empty() && timers_.empty()) {
    wentIdle_ = true;
    PostQuit();
  }
  DispatchNext(loop, std::numeric_limits<SimMillis>::max());
}

void SimBackend::DispatchPending(backend::LoopEvents& loop) {
  while (DispatchNext(loop, now_)) {
  }
}

void SimBackend::PostQuit() {
  Schedule(now_, [](backend::LoopEvents& loop) { loop.QuitReceived(); });
}

// The box is dismissed at once.
void SimBackend::ShowErrorBox(const std::string& caption, const std::string& text,
                              backend::NativeWindow* owner) {
  errorBoxes_.push_back({caption, text, owner, now_});
}

void SimBackend::Schedule(SimMillis at, Dispatch dispatch, Input input) {
  queue_.emplace(Slot{at, nextOrder_++}, Queued{std::move(dispatch), input});
}

void SimBackend::ForWindow(SimMillis at, Input input,
                           std::function<void(backend::WindowEvents&)> deliver) {
  Schedule(
      at,
      [this, deliver = std::move(deliver)](backend::LoopEvents&) {
        if (!windows_.empty()) {
          deliver(windows_.back()->Events());
        }
      },
      input);
}

// The window system's move loop takes the pointer's moves and the button's release itself; the
// form sees none of them, and the clock stands at the release when the move ends.
void SimBackend::TakePointerInputOfWindowMove() {
  for (auto item = queue_.begin(); item != queue_.end();) {
    const Input input = item->second.input;
    if (input == Input::other) {
      ++item;
      continue;
    }
    now_ = std::max(now_, item->first.first);
    item = queue_.erase(item);
    if (input == Input::leftRelease) {
      return;
    }
  }
}

bool SimBackend::DispatchNext(backend::LoopEvents& loop, SimMillis limit) {
  const auto timer =
      std::min_element(timers_.begin(), timers_.end(),
                       [](const auto& a, const auto& b) { return a.second.next < b.second.next; });
  const bool haveTimer = timer != timers_.end();
  if (!haveTimer && queue_.empty()) {
    return false;
  }
  const bool timerFirst =
      haveTimer && (queue_.empty() || timer->second.next < queue_.begin()->first);
  const Slot next = timerFirst ? timer->second.next : queue_.begin()->first;
  if (next.first > limit) {
    return false;
  }
  now_ = std::max(now_, next.first);
  if (timerFirst) {
    TickTimer(timer->first);
  } else {
    const Dispatch dispatch = std::move(queue_.begin()->second.dispatch);
    queue_.erase(queue_.begin());
    dispatch(loop);
  }
  return true;
}

// The next tick is scheduled before this one is handled, so that the handler may stop or
// restart its timer.
void SimBackend::TickTimer(int id) {
  Timer& timer = timers_.at(id);
  timer.next = {now_ + timer.interval, nextOrder_++};
  backend::TimerEvents& events = *timer.events;
  tickTimes_.push_back(now_);
  events.Tick();
}

void SimBackend::WindowGone(const SimWindow& window) {
  std::erase(windows_, &window);
}

// An activated window gets the focus as soon as messages are next handled.
void SimBackend::WindowShown() {
  if (showMode_ == SimShowMode::activated) {
    FocusEnteredAt(now_);
  }
}
