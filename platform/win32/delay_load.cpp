// The loader of the DLLs that the program delay-loads (user32 and gdi32): the stubs of their
// delay-import libraries call it at the first call of each function, with the DLL's descriptor and
// the function's slot in its address table. It loads the DLL at the first of these calls, binds
// the function into its slot and returns it. It stands in for the runtime's helper, whose
// notification hooks and bound and unloadable imports the program never uses and which cost the
// 32-bit program 1.9 KB; linked as an object of the program, as the terminate handler is, so that
// the runtime's is never brought in.
#include "platform/win32/windows_api.h"

// After windows_api.h: this header needs the full Windows headers.
#include <delayimp.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// dlltool's delay-import libraries describe a DLL by offsets from the program's image base.
template <class Item>
Item* InImage(RVA offset) {
  return reinterpret_cast<Item*>(reinterpret_cast<char*>(&__ImageBase) + offset);
}

// The function's name, or its ordinal as the system takes one in a name's place.
const char* ImportedName(PCImgDelayDescr dll, const FARPROC* slot) {
  const IMAGE_THUNK_DATA& import =
      InImage<const IMAGE_THUNK_DATA>(dll->rvaINT)[slot - InImage<const FARPROC>(dll->rvaIAT)];
  if (IMAGE_SNAP_BY_ORDINAL(import.u1.Ordinal)) {
    return reinterpret_cast<const char*>(IMAGE_ORDINAL(import.u1.Ordinal));
  }
  return InImage<const IMAGE_IMPORT_BY_NAME>(static_cast<RVA>(import.u1.AddressOfData))->Name;
}

}  // namespace

// The process looks for DLLs in the system folder only (dll_search.cpp), and both DLLs are known
// DLLs of Windows, which come from there in any case. A DLL or function that cannot be had
// raises the exception that the runtime's helper raises for it: the program cannot go on without
// its window system.
extern "C" FARPROC WINAPI __delayLoadHelper2(PCImgDelayDescr dll, FARPROC* slot) {
  HMODULE& module = *InImage<HMODULE>(dll->rvaHmod);
  if (module == nullptr && (dll->grAttrs & dlattrRva) != 0) {
    module = LoadLibraryA(InImage<const char>(dll->rvaDLLName));
  }
  const FARPROC function =
      module != nullptr ? GetProcAddress(module, ImportedName(dll, slot)) : nullptr;
  if (function == nullptr) {
    const DWORD missing = module == nullptr ? ERROR_MOD_NOT_FOUND : ERROR_PROC_NOT_FOUND;
    RaiseException(VcppException(ERROR_SEVERITY_ERROR, missing), 0, 0, nullptr);
  }
  *slot = function;
  return function;
}
