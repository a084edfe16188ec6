// The search of a program's exception frames (its .eh_frame section) for the record that describes
// the code at an address, which the C++ unwinder asks for at each frame it walks through.
#pragma once

#include <cstddef>
#include <cstdint>

// A frame description record and the start of the function that it describes.
struct FrameDescription {
  const void* record;  // nullptr where no record covers the address
  std::uintptr_t function;
};

FrameDescription FindFrameDescription(const unsigned char* section, std::size_t size,
                                      std::uintptr_t pc);

// libgcc's unwinder hands this to its search for a record (_Unwind_Find_FDE) and reads the bases
// of the relative addresses and the function's start from it. libgcc declares it in no installed
// header; this mirrors its layout, three pointers in this order. A libgcc whose layout differed
// would read the start of each function from the wrong place and miss every handler, which the
// native unit test (against Linux's libgcc) and the Wine case of the library's failures catch.
struct dwarf_eh_bases {
  void* tbase;
  void* dbase;
  void* func;
};
