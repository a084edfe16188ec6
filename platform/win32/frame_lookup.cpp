// The unwinder's search for the frame description of a code address (_Unwind_Find_FDE), over the
// program's own .eh_frame section, in place of libgcc's. libgcc's keeps a registry of the frame
// sections of every image that registers one, sorts their records on the first search and finds
// them by halves: about 10.5 KB of the 32-bit program, for one image whose records lie in one
// section. crtbegin.o refers to the registry only weakly and registers nothing without it, so this
// definition, an object of the program, keeps the registry out of the link. It mirrors libgcc's
// function for such a program: the record that covers the address, its function's start, and no
// bases for text- and data-relative addresses, as crtbegin.o registers the section without them.
// The program loads no other image with such frames (the system's DLLs have none), so an address
// outside its own section has no record here, as it would have none in the registry.
// The 64-bit program unwinds through the system's tables and has no .eh_frame: this is 32-bit only.
#include <cstring>

#include "platform/frame_descriptions.h"
#include "platform/win32/windows_api.h"

// The start of the program's image as loaded, which the linker defines.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

struct Section {
  const unsigned char* begin;
  std::size_t size;
};

// The program's .eh_frame as loaded; the image's section table holds its name cut to eight
// characters.
Section OwnFrameSection() {
  const auto* image = reinterpret_cast<const unsigned char*>(&__ImageBase);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + __ImageBase.e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
  for (WORD index = 0; index < headers->FileHeader.NumberOfSections; ++index, ++section) {
    if (std::memcmp(section->Name, ".eh_fram", IMAGE_SIZEOF_SHORT_NAME) == 0)
      return {image + section->VirtualAddress, section->Misc.VirtualSize};
  }
  return {nullptr, 0};
}

}  // namespace

extern "C" const void* _Unwind_Find_FDE(void* pc, dwarf_eh_bases* bases) {
  static const Section section = OwnFrameSection();
  const FrameDescription found =
      FindFrameDescription(section.begin, section.size, reinterpret_cast<std::uintptr_t>(pc));
  if (found.record != nullptr)
    *bases = {nullptr, nullptr, reinterpret_cast<void*>(found.function)};
  return found.record;
}
