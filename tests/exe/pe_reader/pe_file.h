// PeFile: a Windows executable read into memory, with its headers, imports and resource tree.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A resource type or name: a string, or a numeric identifier.
struct ResourceKey {
  std::optional<std::string> text;  // upper case as stored
  std::uint16_t id = 0;
  std::size_t textOffset = 0;    // where the text's UTF-16 units lie in the file
  std::string ToString() const;  // the text, or "#" and the identifier
};

struct ResourceEntry {
  ResourceKey type;
  ResourceKey name;
  std::uint16_t language = 0;
  std::span<const std::uint8_t> bytes;
  std::size_t dataEntryOffset = 0;  // where its data entry (address, then size) lies in the file
};

class PeFile {
 public:
  // Fails with std::runtime_error when the file is not a readable PE image.
  explicit PeFile(const std::string& path);

  bool IsPe32Plus() const { return optionalMagic_ == 0x20B; }
  std::uint16_t Machine() const { return machine_; }
  std::uint16_t Subsystem() const { return subsystem_; }
  // The DLLs that the image imports, directly or delay-loaded, in table order.
  std::vector<std::string> ImportedDlls() const;
  // Every resource, in the order of the resource tree (named entries before numbered ones).
  std::vector<ResourceEntry> Resources() const;

 private:
  struct Section {
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
  };
  struct Directory {
    std::uint32_t rva = 0, size = 0;
  };

  std::size_t OffsetOf(std::uint32_t rva) const;
  std::span<const std::uint8_t> At(std::uint32_t rva, std::size_t size) const;
  std::string AsciizAt(std::uint32_t rva) const;
  std::uint32_t U32(std::size_t offset) const;
  std::uint16_t U16(std::size_t offset) const;
  void WalkResources(std::size_t directoryOffset, int level, ResourceEntry& path,
                     std::vector<ResourceEntry>& out) const;
  ResourceKey KeyOf(std::uint32_t nameField) const;

  std::vector<std::uint8_t> bytes_;
  std::uint16_t machine_ = 0;
  std::uint16_t optionalMagic_ = 0;
  std::uint16_t subsystem_ = 0;
  std::vector<Directory> directories_;
  std::vector<Section> sections_;
};

// "#" and the identifier, as listings name numbered types and resources.
std::string NumberedKey(unsigned id);
// Text and number joined.
std::string Numbered(const char* text, unsigned number);

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset);
