// The table of resources that the Linux build embeds in its own file (written by the pack tool).
#pragma once

#include <cstddef>

struct EmbeddedResource {
  const char* type;  // upper case: "TXT", "MP3", "ZIP", "BITMAP"
  const char* name;  // upper case
  unsigned language;
  const unsigned char* data;
  std::size_t size;
};

extern "C" const EmbeddedResource kEmbeddedPack[];
extern "C" const std::size_t kEmbeddedPackCount;
