// AccessibilityStatusOn: whether the desktop's session bus says that accessibility is on, asked
// through libdbus, which is loaded for the question alone and unloaded after it.
#pragma once

bool AccessibilityStatusOn();
