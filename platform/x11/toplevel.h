// Properties that the top-level windows of the X11 back end give the window manager.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/icon_images.h"
#include "platform/x11/atoms.h"

// A fixed place and size, acceptance of the focus, the close protocol and the process id.
void SetTopLevelHints(Display* display, Window window, const X11Atoms& atoms,
                      const backend::Rect& frame);
// The place and the size, fixed: the window manager lets the user resize nothing.
void FixPlaceAndSize(Display* display, Window window, const backend::Rect& frame);
// The title that the window manager and the task bar show (WM_NAME and _NET_WM_NAME).
void SetWindowTitle(Display* display, Window window, const X11Atoms& atoms,
                    const std::string& title);
// The icon that the task bar and the window switcher show (_NET_WM_ICON: for each image, its
// width, its height and its pixels); none without images.
void SetWindowIcon(Display* display, Window window, const X11Atoms& atoms,
                   const std::vector<ArgbImage>& images);
