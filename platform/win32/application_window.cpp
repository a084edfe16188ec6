// The hidden application window: title and taskbar entry, timers, the main form's first showing
// and the passing on of activation and close requests to the main form.
#include "platform/win32/application_window.h"

#include "platform/win32/session_end.h"
#include "platform/win32/wide_text.h"

namespace {

constexpr wchar_t kClassName[] = L"TApplication";
// Posted to itself when the application window got the focus, to hand it on to the form.
constexpr UINT kPassActivationOn = WM_APP + 1;

// The show state that the program was started with.
int StartupShowState() {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWNORMAL;
}

bool IsMinimisedState(int showState) {
  return showState == SW_SHOWMINIMIZED || showState == SW_MINIMIZE ||
         showState == SW_SHOWMINNOACTIVE || showState == SW_FORCEMINIMIZE;
}

// The form is shown normally and activated unless the start asked for no activation. It has one
// size and a round outline laid out for it, so maximised shows it as normal: maximising would
// stretch the window over the screen with the outline left at its top left corner.
int FormShowState(int showState) {
  return showState == SW_SHOWNOACTIVATE || showState == SW_SHOWNA ? SW_SHOWNOACTIVATE
                                                                  : SW_SHOWNORMAL;
}

}  // namespace

void Win32ApplicationWindow::SetTitle(const std::string& title) {
  title_ = WideFromUtf8(title);
  if (hwnd_ != nullptr) {
    SetWindowTextW(hwnd_, title_.c_str());
  }
}

// A popup with caption, system menu and minimise box, so that its taskbar entry can minimise,
// restore and close the program; it is 0 x 0 pixels, so that nothing of it is seen. It is made
// with the form's window or the first error box, after the run trigger is armed: the first window
// starts the window system (under Wine the display driver and its connection to the display),
// which so takes its time within the trigger's second rather than before it.
HWND Win32ApplicationWindow::Window() {
  if (hwnd_ == nullptr) {
    RegisterWindowClass(kClassName, nullptr);
    CreateWindowFor(kClassName, title_.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                    GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                    nullptr);
  }
  return hwnd_;
}

// The application window is shown first, so that the taskbar has its entry. Started minimised,
// only the application window is shown, minimised and inactive; the form follows when the user
// restores the program.
void Win32ApplicationWindow::ShowAsStarted(HWND form) {
  mainForm_ = form;
  const int showState = StartupShowState();
  if (IsMinimisedState(showState)) {
    mainFormAwaitsRestore_ = true;
    ShowWindow(hwnd_, SW_SHOWMINNOACTIVE);
    return;
  }
  ShowWindow(hwnd_, SW_SHOWNA);
  ShowWindow(form, FormShowState(showState));
}

HWND Win32ApplicationWindow::LastActiveWindow() {
  HWND active = GetActiveWindow();
  if (active != nullptr) {
    return active;
  }
  HWND application = Window();
  return application != nullptr ? GetLastActivePopup(application) : nullptr;
}

LRESULT Win32ApplicationWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleSessionEnd(message, wParam, result)) {
    return result;
  }
  switch (message) {
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        Restored();
      }
      break;
    case WM_SETFOCUS:
      PostMessageW(hwnd_, kPassActivationOn, 0, 0);
      break;
    case kPassActivationOn:
      PassActivationOn();
      return 0;
    case WM_CLOSE:
      // The close command of the taskbar entry closes the main form, whose close sequence
      // decides; the application window itself stays until the program ends.
      if (mainForm_ != nullptr) {
        SendMessageW(mainForm_, WM_CLOSE, 0, 0);
      }
      return 0;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// The program started minimised is restored: the main form is shown and activated now.
void Win32ApplicationWindow::Restored() {
  if (!mainFormAwaitsRestore_) {
    return;
  }
  mainFormAwaitsRestore_ = false;
  ShowWindow(mainForm_, SW_SHOWNORMAL);
}

// The taskbar activates the application window; the user means the form, or the error box
// above it.
void Win32ApplicationWindow::PassActivationOn() {
  if (GetFocus() != hwnd_ || IsIconic(hwnd_)) {
    return;
  }
  HWND target = GetLastActivePopup(hwnd_);
  if (target == hwnd_) {
    target = mainForm_;
  }
  if (target != nullptr && IsWindowVisible(target) && IsWindowEnabled(target)) {
    SetActiveWindow(target);
  }
}
