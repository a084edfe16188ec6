// Win32Backend: the window system of the Windows build. It owns the application window and
// provides windows, regions, timers, the message loop and pump, and the error box.
#include "platform/backend.h"

#include <vector>

#include "platform/win32/application_window.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window.h"
#include "platform/win32/windows_api.h"

// After windows_api.h: these headers need the full Windows headers.
#include <commctrl.h>
#include <shellscalingapi.h>

namespace {

class Win32Backend : public backend::Backend {
 public:
  Win32Backend();

  void SetApplicationTitle(const std::string& title) override;
  // The window classes take the icon from the program's file as they are registered
  // (window_class.cpp), before the application names it.
  void SetApplicationIcon(const std::string&) override {}
  backend::ScreenArea PrimaryScreen() override;
  backend::Colour WindowTextColour() override;
  backend::Colour WindowColour() override;
  backend::Colour ButtonFaceColour() override;
  bool HighContrast() override;
  std::unique_ptr<backend::NativeWindow> CreateWindow(const backend::WindowParams& params,
                                                      backend::WindowEvents& events) override;
  backend::RegionHandle CreateEllipticRegion(int left, int top, int right, int bottom) override;
  int StartTimer(unsigned intervalMs, backend::TimerEvents& events) override;
  void StopTimer(int id) override;
  void WaitAndDispatch(backend::LoopEvents& loop) override;
  void DispatchPending(backend::LoopEvents& loop) override;
  void PostQuit() override;
  void ShowErrorBox(const std::string& caption, const std::string& text,
                    backend::NativeWindow* owner) override;

 private:
  // Lives until the process ends; the system destroys it then.
  Win32ApplicationWindow application_;
};

// The progress control's class is registered before any window is made. comctl32 is not one of
// the system's known DLLs, so an import of it would be looked for beside the program first: it is
// loaded from the system folder instead, and stays loaded for the process, as the control's
// window procedure lives in it.
bool CommonControlsReady() {
  HMODULE comctl32 = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (comctl32 == nullptr) {
    return false;
  }
  const auto initCommonControlsEx = reinterpret_cast<decltype(&InitCommonControlsEx)>(
      reinterpret_cast<void (*)()>(GetProcAddress(comctl32, "InitCommonControlsEx")));
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  return initCommonControlsEx != nullptr && initCommonControlsEx(&controls) != FALSE;
}

// The effective resolution of the primary monitor from GetDpiForMonitor (Windows 8.1 on), or 0.
// The function is looked up at run time, so that the program needs no shcore.dll, and only in the
// system folder, never in the folder that the installer was downloaded to.
int PrimaryMonitorDpiFromShcore() {
  HMODULE shcore = LoadLibraryExA("shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (shcore == nullptr) {
    return 0;
  }
  // Through a pointer to a function of no arguments, which converts to any function pointer.
  const auto getDpiForMonitor = reinterpret_cast<decltype(&GetDpiForMonitor)>(
      reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")));
  UINT dpiX = 0, dpiY = 0;
  const bool known = getDpiForMonitor != nullptr &&
                     SUCCEEDED(getDpiForMonitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY),
                                                MDT_EFFECTIVE_DPI, &dpiX, &dpiY));
  FreeLibrary(shcore);
  return known ? static_cast<int>(dpiY) : 0;
}

// The system's resolution, which every monitor has before Windows 8.1.
int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The resolution of the monitor that the window opens on: the primary one, as it is centred there.
int PrimaryMonitorDpi() {
  const int monitorDpi = PrimaryMonitorDpiFromShcore();
  return monitorDpi > 0 ? monitorDpi : SystemDpi();
}

void Dispatch(const MSG& message) {
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

Win32Backend::Win32Backend() {
  CommonControlsReady();
}

void Win32Backend::SetApplicationTitle(const std::string& title) {
  application_.SetTitle(title);
}

backend::ScreenArea Win32Backend::PrimaryScreen() {
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
          GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
          PrimaryMonitorDpi()};
}

// GetSysColor's value has the layout of backend::Colour: red in the low byte.
backend::Colour Win32Backend::WindowTextColour() {
  return GetSysColor(COLOR_WINDOWTEXT);
}

backend::Colour Win32Backend::WindowColour() {
  return GetSysColor(COLOR_WINDOW);
}

backend::Colour Win32Backend::ButtonFaceColour() {
  return GetSysColor(COLOR_BTNFACE);
}

// A system that cannot say has no high contrast on.
bool Win32Backend::HighContrast() {
  HIGHCONTRASTW contrast{sizeof contrast, 0, nullptr};
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) != FALSE &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

std::unique_ptr<backend::NativeWindow> Win32Backend::CreateWindow(
    const backend::WindowParams& params, backend::WindowEvents& events) {
  return std::make_unique<Win32Window>(params, events, application_);
}

// The region is the caller's until a window takes it with SetRegion; from then on the system
// owns it and deletes it with the window.
backend::RegionHandle Win32Backend::CreateEllipticRegion(int left, int top, int right, int bottom) {
  return reinterpret_cast<backend::RegionHandle>(CreateEllipticRgn(left, top, right, bottom));
}

int Win32Backend::StartTimer(unsigned intervalMs, backend::TimerEvents& events) {
  return application_.StartTimer(intervalMs, events);
}

void Win32Backend::StopTimer(int id) {
  application_.StopTimer(id);
}

// GetMessageW gives 0 for WM_QUIT and -1 only for an invalid window filter, which is never
// passed here.
void Win32Backend::WaitAndDispatch(backend::LoopEvents& loop) {
  MSG message;
  if (GetMessageW(&message, nullptr, 0, 0) == 0) {
    loop.QuitReceived();
    return;
  }
  Dispatch(message);
}

// A quit met here is recorded and the pump goes on with what is queued after it.
void Win32Backend::DispatchPending(backend::LoopEvents& loop) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      loop.QuitReceived();
    } else {
      Dispatch(message);
    }
  }
}

void Win32Backend::PostQuit() {
  PostQuitMessage(0);
}

BOOL CALLBACK CollectEnabledWindow(HWND hwnd, LPARAM windows) {
  if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    reinterpret_cast<std::vector<HWND>*>(windows)->push_back(hwnd);
  }
  return TRUE;
}

// Every visible and enabled top-level window of this thread is disabled until the object goes,
// so that none takes input, the taskbar's Close included, while a modal box is open; then they
// are enabled again and the window that was active is made active again.
class ThreadWindowsDisabled {
 public:
  ThreadWindowsDisabled() : active_(GetActiveWindow()) {
    EnumThreadWindows(GetCurrentThreadId(), &CollectEnabledWindow,
                      reinterpret_cast<LPARAM>(&disabled_));
    for (HWND hwnd : disabled_) {
      EnableWindow(hwnd, FALSE);
    }
  }
  ~ThreadWindowsDisabled() {
    for (HWND hwnd : disabled_) {
      EnableWindow(hwnd, TRUE);
    }
    if (active_ != nullptr) {
      SetActiveWindow(active_);
    }
  }
  ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
  ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;

 private:
  HWND active_;
  std::vector<HWND> disabled_;
};

void Win32Backend::ShowErrorBox(const std::string& caption, const std::string& text,
                                backend::NativeWindow* owner) {
  HWND ownerWindow = owner != nullptr ? static_cast<Win32Window*>(owner)->Handle()
                                      : application_.LastActiveWindow();
  const ThreadWindowsDisabled blocked;
  MessageBoxW(ownerWindow, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(),
              MB_ICONSTOP | MB_OK);
}

}  // namespace

backend::Backend& backend::PlatformBackend() {
  static Win32Backend windowSystem;
  return windowSystem;
}
