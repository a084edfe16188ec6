// Win32ApplicationWindow: the program's hidden top-level window, as classic form libraries have
// it. It carries the application title and with it the taskbar entry, owns the forms (which so
// get no taskbar entry of their own), receives the timers and shows the main form in the state
// that the program was started with.
#pragma once

#include <map>
#include <string>

#include "platform/backend.h"
#include "platform/win32/windows_api.h"

class Win32ApplicationWindow {
 public:
  Win32ApplicationWindow();
  Win32ApplicationWindow(const Win32ApplicationWindow&) = delete;
  Win32ApplicationWindow& operator=(const Win32ApplicationWindow&) = delete;

  HWND Handle() const { return hwnd_; }
  void SetTitle(const std::string& title);

  int StartTimer(unsigned intervalMs, backend::TimerEvents& events);
  void StopTimer(int id);

  void ShowAsStarted(HWND form);
  // The program's active window, else the one of its windows that was active last.
  HWND LastActiveWindow() const;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Restored();
  void PassActivationOn();

  HWND hwnd_ = nullptr;
  HWND mainForm_ = nullptr;
  bool mainFormAwaitsRestore_ = false;
  std::map<UINT_PTR, backend::TimerEvents*> timers_;
  UINT_PTR lastTimerId_ = 0;
};
