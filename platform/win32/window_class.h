// Registering the program's window classes and finding the object behind a window.
#pragma once

#include "platform/win32/windows_api.h"

// Registers the class once per process, with the program's icon "MAINICON".
void RegisterWindowClass(const char* name, WNDPROC windowProc, HCURSOR cursor);

// The object whose pointer CreateWindowExA got as its creation parameter: stored at
// WM_NCCREATE, found again for every later message; null before that and after WM_NCDESTROY.
void* WindowObject(HWND hwnd, UINT message, LPARAM lParam);
