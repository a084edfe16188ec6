// The primary monitor of an X screen, as the desktop's programs centre their windows on it.
#pragma once

#include <X11/Xlib.h>

#include "platform/backend.h"

// The box of the primary monitor in root-window pixels: RandR's primary monitor, else the first
// Xinerama screen, else the whole screen.
backend::Rect PrimaryMonitor(Display* display, int screen);
// The part of the primary monitor that the desktop leaves to windows: less what the window
// manager's work area (_NET_WORKAREA, of the first desktop) keeps for panels.
backend::Rect PrimaryWorkArea(Display* display, int screen);
