// Win32Backend: the window system of the Windows build. It owns the application window and
// provides windows, regions, timers, the message loop and pump, and the error box.
#include "platform/backend.h"

#include <algorithm>
#include <vector>

#include "platform/win32/application_window.h"
#include "platform/win32/system_library.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window.h"
#include "platform/win32/windows_api.h"

// After windows_api.h: this header needs the full Windows headers.
#include <shellscalingapi.h>

namespace {

class Win32Backend : public backend::Backend {
 public:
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
  int lastTimerId_ = 0;
};

// The effective resolution of the primary monitor from GetDpiForMonitor (Windows 8.1 on), or 0.
// The function is looked up at run time, so that the program needs no shcore.dll.
int PrimaryMonitorDpiFromShcore() {
  HMODULE shcore = LoadSystemLibrary(L"shcore.dll");
  if (shcore == nullptr) {
    return 0;
  }
  const auto getDpiForMonitor =
      LibraryFunction<decltype(&GetDpiForMonitor)>(shcore, "GetDpiForMonitor");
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

// The program's timers are timers of its thread, which need no window: the window system starts
// with the first window (under Wine the display driver and its connection to the display), and
// the run trigger is armed before that. A tick comes as WM_TIMER to the thread, which
// DispatchMessageW hands to TimerDue in the main loop, the pumps and the system's modal loops
// alike. The system names a thread's timers itself; the program's ids stand for them. The few
// armed timers are looked up one after the other.
//
// The system's timers are in user32, which the program loads at its first call to it rather than
// at its start (loading it costs a start under Wine about 50 ms): a timer armed before that only
// notes when it is due, and is handed to the system with the time left when a message loop first
// runs, the first place where a tick can come, its first interval shortened by the wait.
struct ArmedTimer {
  int id;
  unsigned intervalMs;
  backend::TimerEvents* events;
  UINT_PTR systemId = 0;  // 0 while the timer waits for a message loop
  double dueMs = 0;       // while it waits
  bool firstIntervalShortened = false;
};

std::vector<ArmedTimer>& ArmedTimers() {
  static std::vector<ArmedTimer> timers;
  return timers;
}

// Milliseconds on the performance counter, which is exact to well below one, where the tick count
// moves in steps of about 16.
double NowMs() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void CALLBACK TimerDue(HWND, UINT, UINT_PTR systemId, DWORD);

bool ArmWithSystem(ArmedTimer& timer, unsigned intervalMs) {
  timer.systemId = SetTimer(nullptr, 0, intervalMs, &TimerDue);
  return timer.systemId != 0;
}

// A timer that the system cannot arm waits on, and is tried again at the next loop.
void ArmWaitingTimers() {
  for (ArmedTimer& timer : ArmedTimers()) {
    if (timer.systemId == 0) {
      const double left = std::max(0.0, timer.dueMs - NowMs());
      const auto leftMs = static_cast<unsigned>(left + 0.999);
      timer.firstIntervalShortened = leftMs != timer.intervalMs;
      ArmWithSystem(timer, leftMs);
    }
  }
}

// A tick may stop its timer, which takes it out of the table: nothing of the entry is used after.
// A shortened first interval gives way to the timer's own before the tick.
void CALLBACK TimerDue(HWND, UINT, UINT_PTR systemId, DWORD) {
  for (ArmedTimer& timer : ArmedTimers()) {
    if (timer.systemId == systemId) {
      if (timer.firstIntervalShortened) {
        KillTimer(nullptr, timer.systemId);
        timer.firstIntervalShortened = false;
        ArmWithSystem(timer, timer.intervalMs);
      }
      timer.events->Tick();
      return;
    }
  }
}

void Dispatch(const MSG& message) {
  TranslateMessage(&message);
  DispatchMessageW(&message);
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
  ArmedTimer timer{++lastTimerId_, intervalMs, &events};
  if (GetModuleHandleW(L"user32.dll") == nullptr) {
    timer.dueMs = NowMs() + intervalMs;
  } else if (!ArmWithSystem(timer, intervalMs)) {
    return 0;
  }
  ArmedTimers().push_back(timer);
  return timer.id;
}

void Win32Backend::StopTimer(int id) {
  const auto timer = std::ranges::find(ArmedTimers(), id, &ArmedTimer::id);
  if (timer != ArmedTimers().end()) {
    if (timer->systemId != 0) {
      KillTimer(nullptr, timer->systemId);
    }
    ArmedTimers().erase(timer);
  }
}

// GetMessageW gives 0 for WM_QUIT and -1 only for an invalid window filter, which is never
// passed here.
void Win32Backend::WaitAndDispatch(backend::LoopEvents& loop) {
  ArmWaitingTimers();
  MSG message;
  if (GetMessageW(&message, nullptr, 0, 0) == 0) {
    loop.QuitReceived();
    return;
  }
  Dispatch(message);
}

// A quit met here is recorded and the pump goes on with what is queued after it.
void Win32Backend::DispatchPending(backend::LoopEvents& loop) {
  ArmWaitingTimers();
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
  ArmWaitingTimers();
  MessageBoxW(ownerWindow, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(),
              MB_ICONSTOP | MB_OK);
}

}  // namespace

backend::Backend& backend::PlatformBackend() {
  static Win32Backend windowSystem;
  return windowSystem;
}
