// The unwinder's search for the frame description of a code address (_Unwind_Find_FDE), over the
// program's own .eh_frame section, in place of libgcc's. libgcc's keeps a registry of the frame
// sections of every image that registers one, sorts their records on the first search and finds
// them by halves: about 10 KB of the 32-bit program, for one image whose records lie in one
// section. This definition, an object of the program, keeps the registry out of the link. It
// mirrors libgcc's function for such a program: the record that covers the address, its
// function's start, and no bases for text- and data-relative addresses, as crtbegin.o registers
// the section without them. The program loads no other image with such frames (the system's DLLs
// have none), so an address outside its own section has no record here, as in the registry.
// The 64-bit program unwinds through the system's tables and has no .eh_frame: this is 32-bit only.
#include "platform/frame_descriptions.h"
#include "platform/win32/windows_api.h"

// The start of the program's image as loaded, which the linker defines.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// The program's frame records, from where crtbegin.o's begin to the end of their section. Set by
// the first constructor, before any other code of the program runs, and only read afterwards.
const unsigned char* frames = nullptr;
std::size_t framesSize = 0;

// The bytes from `at` to the end of the image's section that holds it; 0 where none does.
std::size_t SectionBytesFrom(const unsigned char* at) {
  const auto* image = reinterpret_cast<const unsigned char*>(&__ImageBase);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + __ImageBase.e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
  for (WORD index = 0; index < headers->FileHeader.NumberOfSections; ++index, ++section) {
    const unsigned char* begin = image + section->VirtualAddress;
    if (at >= begin && at < begin + section->Misc.VirtualSize) {
      return begin + section->Misc.VirtualSize - at;
    }
  }
  return 0;
}

}  // namespace

// crtbegin.o's registration, which the program's first constructor runs, hands the start of its
// frame records, at the head of the program's, to libgcc's registry where one is linked: here, to
// the search below. Found by this address, not by name, the section needs no name in its header,
// which holds the name cut to eight characters only where the image has no debug sections.
extern "C" void __register_frame_info(const void* begin, void* /*registry_entry*/) {
  frames = static_cast<const unsigned char*>(begin);
  framesSize = SectionBytesFrom(frames);
}

extern "C" const void* _Unwind_Find_FDE(void* pc, dwarf_eh_bases* bases) {
  const FrameDescription found =
      FindFrameDescription(frames, framesSize, reinterpret_cast<std::uintptr_t>(pc));
  if (found.record != nullptr) {
    *bases = {nullptr, nullptr, reinterpret_cast<void*>(found.function)};
  }
  return found.record;
}
