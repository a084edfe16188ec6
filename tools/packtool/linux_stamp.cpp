// Adds a pack to the end of a Linux stub's file: the resources' bytes from a page boundary on, an
// index of them and the trailer that leads the program to both.
#include "linux_stamp.h"

#include <algorithm>
#include <cstdint>

#include "pack/format.h"

namespace {

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Writes the number's bytes, lowest first, and gives where the next field goes.
std::size_t PutLittleEndian(std::span<unsigned char> out, std::size_t at, std::uint64_t value,
                            int width) {
  for (int byte = 0; byte < width; ++byte) {
    out[at + byte] = static_cast<unsigned char>(value >> (8 * byte));
  }
  return at + width;
}

std::size_t PutText(std::span<unsigned char> out, std::size_t at, std::string_view text) {
  std::ranges::copy(text, out.begin() + static_cast<std::ptrdiff_t>(at));
  return at + text.size();
}

}  // namespace

bool CarriesAppendedPack(std::span<const unsigned char> file) {
  return file.size() >= kAppendedTrailerSize &&
         std::ranges::equal(file.last(kAppendedTrailerSize).first(kAppendedPackMagic.size()),
                            kAppendedPackMagic);
}

// The layout is worked out first, so that the file is made at its size and the resources' bytes
// written once, where they stay.
std::vector<unsigned char> AppendPack(std::span<const unsigned char> stub,
                                      std::span<const SizedResource> resources,
                                      const WriteResourceBytes& writeBytes) {
  const std::size_t packOffset = AlignUp(stub.size(), kAppendedPackAlignment);
  std::vector<std::size_t> offsets;
  std::size_t end = 0;  // from the pack's start
  std::size_t indexSize = 0;
  for (const SizedResource& resource : resources) {
    offsets.push_back(AlignUp(end, kAppendedResourceAlignment));
    end = offsets.back() + resource.size;
    indexSize += kAppendedRecordSize + resource.type.size() + resource.name.size();
  }
  const std::size_t indexOffset = end;
  std::vector<unsigned char> file(packOffset + indexOffset + indexSize + kAppendedTrailerSize);
  std::ranges::copy(stub, file.begin());
  const auto pack = std::span(file).subspan(packOffset);
  for (std::size_t index = 0; index < resources.size(); ++index) {
    writeBytes(index, pack.subspan(offsets[index], resources[index].size));
  }
  std::size_t at = packOffset + indexOffset;
  for (std::size_t index = 0; index < resources.size(); ++index) {
    const SizedResource& resource = resources[index];
    at = PutLittleEndian(file, at, resource.type.size(), 4);
    at = PutLittleEndian(file, at, resource.name.size(), 4);
    at = PutLittleEndian(file, at, offsets[index], 8);
    at = PutLittleEndian(file, at, resource.size, 8);
    at = PutText(file, at, resource.type);
    at = PutText(file, at, resource.name);
  }
  at = PutText(file, at, kAppendedPackMagic);
  at = PutLittleEndian(file, at, packOffset, 8);
  at = PutLittleEndian(file, at, indexOffset, 8);
  PutLittleEndian(file, at, indexSize, 8);
  return file;
}
