// TimerQueue: the periodic timers of the X11 back end, on the monotonic clock.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "platform/backend.h"

class TimerQueue {
 public:
  using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

  int Start(unsigned intervalMs, backend::TimerEvents& events);
  void Stop(int id);
  // The events of the earliest timer that is due, rescheduled one interval from now; null when
  // none is due.
  backend::TimerEvents* TakeDue();
  // Milliseconds until the next timer is due, rounded up; none when no timer runs.
  std::optional<int> MillisecondsToNext() const;

 private:
  struct Timer {
    int id;
    Clock::duration interval;
    Clock::time_point due;
    backend::TimerEvents* events;
  };
  std::vector<Timer> timers_;
  int lastId_ = 0;
};
