// Win32ApplicationWindow: the program's hidden top-level window, as classic form libraries have
// it. It carries the application title and with it the taskbar entry, owns the forms (which so
// get no taskbar entry of their own), receives the timers and shows the main form in the state
// that the program was started with.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/win32/window_class.h"
#include "platform/win32/windows_api.h"

class Win32ApplicationWindow : public Win32MessageTarget {
 public:
  Win32ApplicationWindow();

  void SetTitle(const std::string& title);

  int StartTimer(unsigned intervalMs, backend::TimerEvents& events);
  void StopTimer(int id);

  void ShowAsStarted(HWND form);
  // The program's active window, else the one of its windows that was active last.
  HWND LastActiveWindow() const;

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Restored();
  void PassActivationOn();

  HWND mainForm_ = nullptr;
  bool mainFormAwaitsRestore_ = false;
  // The running timers by id: a few, looked up one after the other.
  using Timer = std::pair<UINT_PTR, backend::TimerEvents*>;
  std::vector<Timer> timers_;
  UINT_PTR lastTimerId_ = 0;
};
