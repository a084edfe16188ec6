// The Windows headers as this back end includes them, with the macros that would rename the
// methods of the portable interfaces undone.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// <windows.h> maps these names to their ANSI functions; the interfaces use them as method names.
#undef CreateWindow
#undef DeleteFile
