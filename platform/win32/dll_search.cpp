// Restricts where the process looks for DLLs to the system folder, before any other code of the
// program runs: an installer is started from a download folder, and a DLL lying there under a
// system DLL's name would otherwise be loaded into it.
#include "platform/win32/windows_api.h"

namespace {

// SetDefaultDllDirectories is looked up, as systems without it exist (Windows 7 before
// KB2533623); there SetDllDirectoryW(L"") at least takes the current folder out of the search.
void RestrictDllSearchToSystemFolder() {
  const auto setDefaultDllDirectories =
      reinterpret_cast<decltype(&SetDefaultDllDirectories)>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (setDefaultDllDirectories == nullptr ||
      !setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    SetDllDirectoryW(L"");
  }
}

// 101 is the earliest priority open to programs: this runs before every static constructor of the
// program and its libraries, and before main.
[[gnu::constructor(101)]] void RestrictDllSearchAtStart() {
  RestrictDllSearchToSystemFolder();
}

}  // namespace
