// The periodic timers of the X11 back end.
#include "platform/x11/timers.h"

#include <algorithm>

namespace {

// As on Windows, a shorter interval is raised to this, so that a timer never starves the loop.
constexpr unsigned kMinimumIntervalMs = 10;

}  // namespace

int TimerQueue::Start(unsigned intervalMs, backend::TimerEvents& events) {
  const auto interval = std::chrono::milliseconds(std::max(intervalMs, kMinimumIntervalMs));
  timers_.push_back({++lastId_, interval, Clock::now() + interval, &events});
  return lastId_;
}

void TimerQueue::Stop(int id) {
  std::erase_if(timers_, [id](const Timer& timer) { return timer.id == id; });
}

backend::TimerEvents* TimerQueue::TakeDue() {
  const auto earliest = std::ranges::min_element(timers_, {}, &Timer::due);
  const auto now = Clock::now();
  if (earliest == timers_.end() || earliest->due > now) {
    return nullptr;
  }
  earliest->due = now + earliest->interval;
  return earliest->events;
}

std::optional<int> TimerQueue::MillisecondsToNext() const {
  const auto earliest = std::ranges::min_element(timers_, {}, &Timer::due);
  if (earliest == timers_.end()) {
    return std::nullopt;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest->due - Clock::now());
  return std::max<int>(0, wait.count());
}
