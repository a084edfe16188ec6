// The program's window classes and the one window procedure that hands each message to the object
// behind its window.
#pragma once

#include "platform/win32/windows_api.h"

// The object behind a window of one of the program's classes. The window is created with the
// object as its creation parameter; from the first message on, the window procedure finds the
// object and passes the message to HandleMessage, until WM_NCDESTROY or ForgetWindow.
class Win32MessageTarget {
 public:
  Win32MessageTarget(const Win32MessageTarget&) = delete;
  Win32MessageTarget& operator=(const Win32MessageTarget&) = delete;

  HWND Handle() const { return hwnd_; }

 protected:
  Win32MessageTarget() = default;
  ~Win32MessageTarget() = default;

  // Registers the class once per process, with the program's icon "MAINICON". Its windows are
  // Unicode windows: their texts and messages are UTF-16.
  static void RegisterWindowClass(const wchar_t* name, HCURSOR cursor);
  // CreateWindowExW with this object as the creation parameter; the handle, or null.
  HWND CreateWindowFor(const wchar_t* className, const wchar_t* text, DWORD style, int left,
                       int top, int width, int height, HWND owner);
  // Later messages of the window are no longer passed on: the object is going.
  void ForgetWindow();

  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

  HWND hwnd_ = nullptr;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};
