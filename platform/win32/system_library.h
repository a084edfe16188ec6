// The system's DLLs that the program loads only where it needs them: none of them is imported, so
// none costs the start before the program's first instruction, and each is looked for in the
// system folder only, never in the folder that the installer was downloaded to.
#pragma once

#include "platform/win32/windows_api.h"

inline HMODULE LoadSystemLibrary(const wchar_t* name) {
  return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// A function of the module, or null where the module or the function is missing; through a
// pointer to a function of no arguments, which converts to any function pointer.
template <class Function>
Function LibraryFunction(HMODULE module, const char* name) {
  return module == nullptr ? nullptr
                           : reinterpret_cast<Function>(
                                 reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
