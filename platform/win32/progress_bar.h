// Win32ProgressBar: the system's progress control as a child of a form's window.
#pragma once

#include "platform/backend.h"
#include "platform/win32/windows_api.h"

class Win32ProgressBar : public backend::NativeProgressBar {
 public:
  Win32ProgressBar(HWND parent, const backend::Rect& box);
  ~Win32ProgressBar() override;
  Win32ProgressBar(const Win32ProgressBar&) = delete;
  Win32ProgressBar& operator=(const Win32ProgressBar&) = delete;

  void SetRange(int minimum, int maximum) override;
  void SetPosition(int position) override;
  void SetVisible(bool visible) override;
  void SetBounds(const backend::Rect& box) override;

 private:
  HWND hwnd_;
};
