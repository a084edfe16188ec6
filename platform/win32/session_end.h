// The answers of every top-level window of the program when the user logs off or the system
// shuts down.
#pragma once

#include "platform/win32/windows_api.h"

// Agrees to end the session and, when it ends, stops the process at once with exit code 0.
// Returns whether the message was one of the two.
bool HandleSessionEnd(UINT message, WPARAM wParam, LRESULT& result);
