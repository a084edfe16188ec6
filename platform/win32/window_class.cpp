// Window classes of the program and the link from a window to its object.
#include "platform/win32/window_class.h"

#include <stdexcept>

#include "pack/format.h"

void RegisterWindowClass(const wchar_t* name, WNDPROC windowProc, HCURSOR cursor) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  if (GetClassInfoW(instance, name, &windowClass)) {
    return;
  }
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, kProgramIconName);
  windowClass.hCursor = cursor;
  windowClass.lpszClassName = name;
  if (RegisterClassW(&windowClass) == 0) {
    throw std::runtime_error("Cannot register the window class");
  }
}

void* WindowObject(HWND hwnd, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    void* object = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    return object;
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return nullptr;
  }
  return reinterpret_cast<void*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}
