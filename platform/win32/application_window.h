// Win32ApplicationWindow: the program's hidden top-level window, as classic form libraries have
// it. It carries the application title and with it the taskbar entry, owns the forms (which so
// get no taskbar entry of their own) and shows the main form in the state that the program was
// started with.
#pragma once

#include <string>

#include "platform/win32/window_class.h"
#include "platform/win32/windows_api.h"

class Win32ApplicationWindow : public Win32MessageTarget {
 public:
  void SetTitle(const std::string& title);
  // The window, made at the first call; null when the system refuses it.
  HWND Window();

  void ShowAsStarted(HWND form);
  // The program's active window, else the one of its windows that was active last.
  HWND LastActiveWindow();

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Restored();
  void PassActivationOn();

  HWND mainForm_ = nullptr;
  bool mainFormAwaitsRestore_ = false;
  std::wstring title_;
};
