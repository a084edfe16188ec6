// Adds a pack to the end of a Linux stub's file: the resources' bytes from a page boundary on, an
// index of them and the trailer that leads the program to both.
#include "linux_stamp.h"

#include <algorithm>
#include <cstdint>

#include "pack/format.h"

namespace {

void AppendLittleEndian(std::vector<unsigned char>& bytes, std::uint64_t value, int width) {
  for (int byte = 0; byte < width; ++byte) {
    bytes.push_back(static_cast<unsigned char>(value >> (8 * byte)));
  }
}

void PadTo(std::vector<unsigned char>& bytes, std::size_t from, std::size_t alignment) {
  const std::size_t length = bytes.size() - from;
  bytes.resize(from + (length + alignment - 1) / alignment * alignment, 0);
}

void AppendText(std::vector<unsigned char>& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

}  // namespace

bool CarriesAppendedPack(std::span<const unsigned char> file) {
  return file.size() >= kAppendedTrailerSize &&
         std::ranges::equal(file.last(kAppendedTrailerSize).first(kAppendedPackMagic.size()),
                            kAppendedPackMagic);
}

std::vector<unsigned char> AppendPack(std::span<const unsigned char> stub,
                                      std::span<const StampResource> resources) {
  std::vector<unsigned char> file(stub.begin(), stub.end());
  PadTo(file, 0, kAppendedPackAlignment);
  const std::size_t packOffset = file.size();
  std::vector<std::size_t> offsets;
  for (const StampResource& resource : resources) {
    PadTo(file, packOffset, kAppendedResourceAlignment);
    offsets.push_back(file.size() - packOffset);
    file.insert(file.end(), resource.bytes.begin(), resource.bytes.end());
  }
  const std::size_t indexOffset = file.size() - packOffset;
  for (std::size_t index = 0; index < resources.size(); ++index) {
    const StampResource& resource = resources[index];
    AppendLittleEndian(file, resource.type.size(), 4);
    AppendLittleEndian(file, resource.name.size(), 4);
    AppendLittleEndian(file, offsets[index], 8);
    AppendLittleEndian(file, resource.bytes.size(), 8);
    AppendText(file, resource.type);
    AppendText(file, resource.name);
  }
  const std::size_t indexSize = file.size() - packOffset - indexOffset;
  AppendText(file, std::string(kAppendedPackMagic));
  AppendLittleEndian(file, packOffset, 8);
  AppendLittleEndian(file, indexOffset, 8);
  AppendLittleEndian(file, indexSize, 8);
  return file;
}
