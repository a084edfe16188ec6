// The program's window classes and the link from a window to its object.
#include "platform/win32/window_class.h"

#include <stdexcept>

#include "pack/format.h"

void Win32MessageTarget::RegisterWindowClass(const wchar_t* name, HCURSOR cursor) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  if (GetClassInfoW(instance, name, &windowClass)) {
    return;
  }
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, kProgramIconName);
  windowClass.hCursor = cursor;
  windowClass.lpszClassName = name;
  if (RegisterClassW(&windowClass) == 0) {
    throw std::runtime_error("Cannot register the window class");
  }
}

// The parameter is this base's own pointer, which the window procedure casts back to.
HWND Win32MessageTarget::CreateWindowFor(const wchar_t* className, const wchar_t* text, DWORD style,
                                         int left, int top, int width, int height, HWND owner) {
  void* self = this;
  hwnd_ = CreateWindowExW(0, className, text, style, left, top, width, height, owner, nullptr,
                          GetModuleHandleW(nullptr), self);
  return hwnd_;
}

void Win32MessageTarget::ForgetWindow() {
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
}

// The object is stored at WM_NCCREATE and found again for every later message; none before that
// and after WM_NCDESTROY.
LRESULT CALLBACK Win32MessageTarget::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  Win32MessageTarget* self = nullptr;
  if (message == WM_NCCREATE) {
    self =
        static_cast<Win32MessageTarget*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  } else {
    self = reinterpret_cast<Win32MessageTarget*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (self == nullptr) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  self->hwnd_ = hwnd;  // known from the first message on, before CreateWindowExW returns
  return self->HandleMessage(message, wParam, lParam);
}
