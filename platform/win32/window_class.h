// Registering the program's window classes and finding the object behind a window.
#pragma once

#include "platform/win32/windows_api.h"

// Registers the class once per process, with the program's icon "MAINICON". Its windows are
// Unicode windows: their texts and messages are UTF-16.
void RegisterWindowClass(const wchar_t* name, WNDPROC windowProc, HCURSOR cursor);

// The object whose pointer CreateWindowExW got as its creation parameter: stored at
// WM_NCCREATE, found again for every later message; null before that and after WM_NCDESTROY.
void* WindowObject(HWND hwnd, UINT message, LPARAM lParam);
