// The rule by which a resource's bytes, as its entry gives them, lie inside the program's image:
// shared by the back ends, which know where their image's resources lie.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether [at, at + size) lies within [begin, begin + length). Nothing here can overflow, also on
// a 32-bit system with a damaged size or address near the top of the address space.
inline bool LiesWithin(std::uintptr_t begin, std::size_t length, std::uintptr_t at,
                       std::size_t size) {
  return at >= begin && at - begin <= length && size <= length - (at - begin);
}
