// The progress bar: a msctls_progress32 child, smooth, in the classic look (the program's
// manifest asks for no visual styles), which lets the mouse through to the form beneath it.
#include "platform/win32/progress_bar.h"

// After progress_bar.h, which brings the Windows headers that this one needs.
#include <commctrl.h>

#include "platform/failure.h"
#include "platform/win32/system_library.h"

namespace {

// The control's own window procedure is kept in its user data, which the control leaves to the
// program.
LRESULT CALLBACK MouseTransparentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCHITTEST) {
    return HTTRANSPARENT;  // the form gets the mouse here; it routes and captures
  }
  auto controlProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return CallWindowProcW(controlProc, hwnd, message, wParam, lParam);
}

// The control's class is registered as a bar is made, which comes after the run trigger is armed.
// comctl32 is not one of the system's known DLLs, so an import of it would be looked for beside
// the program first: it is loaded from the system folder instead, and stays loaded for the
// process, as the control's window procedure lives in it. Without it the bar cannot be made.
void RegisterProgressClass() {
  const auto initCommonControlsEx = LibraryFunction<decltype(&InitCommonControlsEx)>(
      LoadSystemLibrary(L"comctl32.dll"), "InitCommonControlsEx");
  if (initCommonControlsEx != nullptr) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    initCommonControlsEx(&controls);
  }
}

}  // namespace

// Created hidden; the form shows it as its element says.
Win32ProgressBar::Win32ProgressBar(HWND parent, const backend::Rect& box) {
  RegisterProgressClass();
  hwnd_ =
      CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_SMOOTH, box.left, box.top, box.width,
                      box.height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd_ == nullptr) {
    throw Failure("Cannot create the progress bar");
  }
  const LONG_PTR controlProc = GetWindowLongPtrW(hwnd_, GWLP_WNDPROC);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, controlProc);
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MouseTransparentProc));
}

// The form destroys its elements before its window, so the control still exists here.
Win32ProgressBar::~Win32ProgressBar() {
  DestroyWindow(hwnd_);
}

void Win32ProgressBar::SetRange(int minimum, int maximum) {
  SendMessageW(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
}

void Win32ProgressBar::SetPosition(int position) {
  SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void Win32ProgressBar::SetVisible(bool visible) {
  ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

void Win32ProgressBar::SetBounds(const backend::Rect& box) {
  SetWindowPos(hwnd_, nullptr, box.left, box.top, box.width, box.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}
