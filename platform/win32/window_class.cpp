// The program's window classes and the link from a window to its object.
#include "platform/win32/window_class.h"

#include "pack/format.h"
#include "platform/failure.h"
#include "platform/win32/resource_section.h"

namespace {

// Whether the resource lies in the resource section; one that is missing counts as none.
bool MissingOrInPlace(HINSTANCE instance, LPCSTR name, LPCSTR type) {
  HRSRC found = FindResourceA(instance, name, type);
  HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
  return loaded == nullptr || LiesInResourceSection(instance, found, loaded);
}

// The program's icon. The system reads its group and images where their data entries point, so
// an icon with a damaged entry is left out, as a damaged logo is, rather than crash the program.
// A group holds 6 bytes of header with the count at 4, then 14-byte entries with the image's
// identifier at 12.
HICON ProgramIcon(HINSTANCE instance) {
  if (!MissingOrInPlace(instance, kProgramIconName, RT_GROUP_ICON)) {
    return nullptr;
  }
  HRSRC group = FindResourceA(instance, kProgramIconName, RT_GROUP_ICON);
  HGLOBAL loaded = group != nullptr ? LoadResource(instance, group) : nullptr;
  if (loaded == nullptr) {
    return nullptr;
  }
  const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
  const DWORD size = SizeofResource(instance, group);
  const unsigned count = size >= 6 ? bytes[4] | bytes[5] << 8 : 0;
  if (size < 6 + 14 * count) {
    return nullptr;
  }
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char* entry = bytes + 6 + 14 * i;
    if (!MissingOrInPlace(instance, MAKEINTRESOURCEA(entry[12] | entry[13] << 8), RT_ICON)) {
      return nullptr;
    }
  }
  return LoadIconA(instance, kProgramIconName);
}

}  // namespace

void Win32MessageTarget::RegisterWindowClass(const wchar_t* name, HCURSOR cursor) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  if (GetClassInfoW(instance, name, &windowClass)) {
    return;
  }
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = ProgramIcon(instance);
  windowClass.hCursor = cursor;
  windowClass.lpszClassName = name;
  if (RegisterClassW(&windowClass) == 0) {
    throw Failure("Cannot register the window class");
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
