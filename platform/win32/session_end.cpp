// The log-off and shut-down answers shared by the program's top-level windows.
#include "platform/win32/session_end.h"

bool HandleSessionEnd(UINT message, WPARAM wParam, LRESULT& result) {
  if (message == WM_QUERYENDSESSION) {
    result = TRUE;
    return true;
  }
  if (message == WM_ENDSESSION) {
    if (wParam) {
      ExitProcess(0);
    }
    result = 0;
    return true;
  }
  return false;
}
