// The form's window: a frameless popup owned by the application window, painted double-buffered
// in the order the form gives, with its mouse, keys, focus and close messages handed to the form.
#include "platform/win32/window.h"

#include <optional>

#include "platform/failure.h"
#include "platform/win32/progress_bar.h"
#include "platform/win32/session_end.h"
#include "platform/win32/wide_text.h"

namespace {

constexpr wchar_t kClassName[] = L"TForm";

unsigned ShiftOf(WPARAM keys) {
  unsigned shift = 0;
  if (keys & MK_SHIFT) {
    shift |= backend::shiftKey;
  }
  if (keys & MK_CONTROL) {
    shift |= backend::ctrlKey;
  }
  if (GetKeyState(VK_MENU) < 0) {
    shift |= backend::altKey;
  }
  if (keys & MK_LBUTTON) {
    shift |= backend::leftButton;
  }
  if (keys & MK_RBUTTON) {
    shift |= backend::rightButton;
  }
  if (keys & MK_MBUTTON) {
    shift |= backend::middleButton;
  }
  return shift;
}

// The keys that the form acts on; Enter of the keypad is VK_RETURN too.
std::optional<backend::Key> KeyOf(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE:
      return backend::Key::escape;
    case VK_RETURN:
      return backend::Key::enter;
    case VK_SPACE:
      return backend::Key::space;
    default:
      return std::nullopt;
  }
}

// Client coordinates are signed: with the mouse captured, the pointer may be left of or above
// the window.
int XOf(LPARAM lParam) {
  return static_cast<short>(LOWORD(lParam));
}
int YOf(LPARAM lParam) {
  return static_cast<short>(HIWORD(lParam));
}

}  // namespace

// Without a frame the window's rectangle is its client area. It clips its children, so that
// painting the form never draws over the progress bar.
Win32Window::Win32Window(const backend::WindowParams& params, backend::WindowEvents& events,
                         Win32ApplicationWindow& application)
    : events_(events), application_(application), background_(CreateSolidBrush(params.background)) {
  HWND owner = application.Window();
  if (owner == nullptr) {
    DeleteObject(background_);
    throw Failure("Cannot create the application window");
  }
  RegisterWindowClass(kClassName, LoadCursorA(nullptr, IDC_ARROW));
  if (CreateWindowFor(kClassName, WideFromUtf8(params.text).c_str(), WS_POPUP | WS_CLIPCHILDREN,
                      params.left, params.top, params.clientWidth, params.clientHeight,
                      owner) == nullptr) {
    DeleteObject(background_);
    throw Failure("Cannot create the window");
  }
}

// The window goes without telling the form, which is being destroyed. A reader that still holds
// the accessible object learns that the window is gone: the object answers no more, and COM lets
// go of it and tells the reader's side at once rather than when the process ends.
Win32Window::~Win32Window() {
  if (accessible_ != nullptr) {
    accessible_->Detach();
    LoadAccessibilityFunctions()->coDisconnectObject(accessible_, 0);
    accessible_->Release();
  }
  ForgetWindow();
  DestroyWindow(hwnd_);
  DeleteObject(background_);
}

// On success the window owns the region: the system deletes it with the window, and the program
// never deletes it.
bool Win32Window::SetRegion(backend::RegionHandle region, bool redraw) {
  return SetWindowRgn(hwnd_, reinterpret_cast<HRGN>(region), redraw) != 0;
}

void Win32Window::ShowAsStarted() {
  application_.ShowAsStarted(hwnd_);
}

void Win32Window::SetBounds(const backend::Rect& screenRect) {
  SetWindowPos(hwnd_, nullptr, screenRect.left, screenRect.top, screenRect.width, screenRect.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::Invalidate(const backend::Rect& box) {
  const RECT rect{box.left, box.top, box.left + box.width, box.top + box.height};
  InvalidateRect(hwnd_, &rect, FALSE);
}

// Measured on the window's own device context, in the fonts that its paints draw with.
int Win32Window::TextWidth(const std::string& text, const backend::Font& font) {
  HDC dc = GetDC(hwnd_);
  const int width = ::TextWidth(dc, fonts_, text, font);
  ReleaseDC(hwnd_, dc);
  return width;
}

void Win32Window::CaptureMouse() {
  SetCapture(hwnd_);
}

void Win32Window::ReleaseCapture() {
  ::ReleaseCapture();
}

// A press on the title bar, as the system sees it, starts the system's own move loop, which
// returns when the button is released.
void Win32Window::MoveWithPointer() {
  ::ReleaseCapture();
  SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

std::unique_ptr<backend::NativeProgressBar> Win32Window::CreateProgressBar(
    const backend::Rect& box) {
  return std::make_unique<Win32ProgressBar>(hwnd_, box);
}

// The portable tree's index i is the child id i + 1 of the client area's object.
void Win32Window::AccessibleChanged(std::size_t child, backend::AccessibleChange change) {
  DWORD event = EVENT_OBJECT_NAMECHANGE;
  switch (change) {
    case backend::AccessibleChange::name:
      event = EVENT_OBJECT_NAMECHANGE;
      break;
    case backend::AccessibleChange::shown:
      event = EVENT_OBJECT_SHOW;
      break;
    case backend::AccessibleChange::hidden:
      event = EVENT_OBJECT_HIDE;
      break;
    case backend::AccessibleChange::value:
      event = EVENT_OBJECT_VALUECHANGE;
      break;
    case backend::AccessibleChange::focus:
      event = EVENT_OBJECT_FOCUS;
      break;
  }
  NotifyWinEvent(event, hwnd_, OBJID_CLIENT, static_cast<LONG>(child) + 1);
}

// The client area's object is ours; every other object of the window (its frame, its caret...)
// is the system's. Without the system's accessibility functions the system answers alone.
LRESULT Win32Window::AccessibleObject(WPARAM wParam, LPARAM lParam) {
  if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT) {
    return DefWindowProcW(hwnd_, WM_GETOBJECT, wParam, lParam);
  }
  const AccessibilityFunctions* system = LoadAccessibilityFunctions();
  if (system == nullptr) {
    return DefWindowProcW(hwnd_, WM_GETOBJECT, wParam, lParam);
  }
  if (accessible_ == nullptr) {
    accessible_ = new Win32Accessible(hwnd_, events_, *system);
  }
  return system->lresultFromObject(__uuidof(IAccessible), wParam, accessible_);
}

// The form never lets a failure out of these calls, so none passes through the system here.
LRESULT Win32Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleSessionEnd(message, wParam, result)) {
    return result;
  }
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint fills the background itself
    case WM_MOUSEMOVE:
      events_.MouseMove(XOf(lParam), YOf(lParam), ShiftOf(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      events_.MouseDown(backend::MouseButton::left, XOf(lParam), YOf(lParam), ShiftOf(wParam));
      return 0;
    case WM_RBUTTONDOWN:
      events_.MouseDown(backend::MouseButton::right, XOf(lParam), YOf(lParam), ShiftOf(wParam));
      return 0;
    case WM_MBUTTONDOWN:
      events_.MouseDown(backend::MouseButton::middle, XOf(lParam), YOf(lParam), ShiftOf(wParam));
      return 0;
    case WM_LBUTTONUP:
      events_.MouseUp(backend::MouseButton::left, XOf(lParam), YOf(lParam), ShiftOf(wParam));
      return 0;
    case WM_RBUTTONUP:
      events_.MouseUp(backend::MouseButton::right, XOf(lParam), YOf(lParam), ShiftOf(wParam));
      return 0;
    case WM_MBUTTONUP:
      events_.MouseUp(backend::MouseButton::middle, XOf(lParam), YOf(lParam), ShiftOf(wParam));
      return 0;
    case WM_KEYDOWN:
      if (const std::optional<backend::Key> key = KeyOf(wParam)) {
        events_.KeyDown(*key);
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) {
        events_.FocusEntered();
      }
      break;
    case WM_GETOBJECT:
      return AccessibleObject(wParam, lParam);
    case kAccessibleDefaultActionMessage:
      // As a click, it is dropped while a modal box holds the window disabled.
      if (IsWindowEnabled(hwnd_)) {
        events_.AccessibleDefaultAction(wParam);
      }
      return 0;
    case WM_DPICHANGED:
      DpiChanged(wParam, *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      // Alt+F4 and the system's close command arrive here; the form's close sequence decides,
      // so the window is not destroyed. While the window is disabled, a modal box is open that
      // the user answers first, so a close request then is dropped.
      if (IsWindowEnabled(hwnd_)) {
        events_.CloseRequested();
      }
      return 0;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// Both words of wParam hold the new resolution, horizontal and vertical alike; the layout goes by
// the vertical one, as the font heights do. The suggested rectangle is the window's, which here
// is its client area.
void Win32Window::DpiChanged(WPARAM dpis, const RECT& suggested) {
  events_.DpiChanged(HIWORD(dpis), {suggested.left, suggested.top, suggested.right - suggested.left,
                                    suggested.bottom - suggested.top});
}

// Drawn into a bitmap first and copied in one go, so that no half-drawn state shows. Only the
// box that the system asks for (the span of what was invalidated) is drawn: it is drawn at the
// buffer's top left, the buffer's origin moved so that the form draws in client pixels, and
// drawing right of or below it goes to the part of the buffer that is not copied. Drawing left of
// or above it falls off the bitmap.
void Win32Window::Paint() {
  PAINTSTRUCT paint;
  HDC target = BeginPaint(hwnd_, &paint);
  const RECT& dirty = paint.rcPaint;
  const int width = dirty.right - dirty.left, height = dirty.bottom - dirty.top;
  if (width > 0 && height > 0) {
    HDC buffer = buffer_.Holding(target, width, height);
    SetViewportOrgEx(buffer, -dirty.left, -dirty.top, nullptr);
    FillRect(buffer, &dirty, background_);
    GdiCanvas canvas(buffer, fonts_);
    events_.Paint(canvas, {dirty.left, dirty.top, width, height});
    BitBlt(target, dirty.left, dirty.top, width, height, buffer, dirty.left, dirty.top, SRCCOPY);
  }
  EndPaint(hwnd_, &paint);
}
