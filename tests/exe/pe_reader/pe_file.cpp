// Reading a PE image: headers, section table, import and delay-import tables, resource tree.
#include "pe_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

constexpr std::size_t kImportDirectory = 1;
constexpr std::size_t kResourceDirectory = 2;
constexpr std::size_t kDelayImportDirectory = 13;

}  // namespace

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset + 2 > bytes.size()) {
    throw std::runtime_error("read past the end of the data");
  }
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return ReadU16(bytes, offset) | static_cast<std::uint32_t>(ReadU16(bytes, offset + 2)) << 16;
}

// Appended rather than added: GCC 12 warns wrongly (-Wrestrict) about "literal" + std::string.
std::string Numbered(const char* text, unsigned number) {
  std::string joined = text;
  joined.append(std::to_string(number));
  return joined;
}

std::string NumberedKey(unsigned id) {
  return Numbered("#", id);
}

std::string ResourceKey::ToString() const {
  return text ? *text : NumberedKey(id);
}

PeFile::PeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot open " + path);
  }
  bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (U16(0) != 0x5A4D) {
    throw std::runtime_error("no MZ header");
  }
  const std::size_t pe = U32(0x3C);
  if (U32(pe) != 0x00004550) {
    throw std::runtime_error("no PE signature");
  }
  const std::size_t coff = pe + 4;
  machine_ = U16(coff);
  const std::uint16_t sectionCount = U16(coff + 2);
  const std::uint16_t optionalSize = U16(coff + 16);
  const std::size_t optional = coff + 20;
  optionalMagic_ = U16(optional);
  if (optionalMagic_ != 0x10B && optionalMagic_ != 0x20B) {
    throw std::runtime_error("unknown optional header");
  }
  subsystem_ = U16(optional + 68);
  const std::size_t directoryCountAt = optional + (IsPe32Plus() ? 108 : 92);
  const std::uint32_t directoryCount = U32(directoryCountAt);
  for (std::uint32_t i = 0; i < directoryCount; ++i) {
    directories_.push_back({U32(directoryCountAt + 4 + 8 * i), U32(directoryCountAt + 8 + 8 * i)});
  }
  const std::size_t sectionTable = optional + optionalSize;
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    const std::size_t entry = sectionTable + 40u * i;
    sections_.push_back({U32(entry + 12), U32(entry + 8), U32(entry + 20), U32(entry + 16)});
  }
}

std::uint32_t PeFile::U32(std::size_t offset) const {
  return ReadU32(bytes_, offset);
}

std::uint16_t PeFile::U16(std::size_t offset) const {
  return ReadU16(bytes_, offset);
}

std::size_t PeFile::OffsetOf(std::uint32_t rva) const {
  for (const Section& section : sections_) {
    if (rva >= section.virtualAddress && rva < section.virtualAddress + section.rawSize) {
      return section.rawOffset + (rva - section.virtualAddress);
    }
  }
  throw std::runtime_error(Numbered("no section holds the data at address ", rva));
}

std::span<const std::uint8_t> PeFile::At(std::uint32_t rva, std::size_t size) const {
  const std::size_t offset = OffsetOf(rva);
  if (offset + size > bytes_.size()) {
    throw std::runtime_error("data past the end of the file");
  }
  return std::span(bytes_).subspan(offset, size);
}

std::string PeFile::AsciizAt(std::uint32_t rva) const {
  std::string text;
  for (std::size_t offset = OffsetOf(rva); offset < bytes_.size() && bytes_[offset] != 0;
       ++offset) {
    text.push_back(static_cast<char>(bytes_[offset]));
  }
  return text;
}

// Import descriptors are 20 bytes with the name's address at 12; delay-import descriptors are 32
// bytes with it at 4. Both tables end with an all-zero entry.
std::vector<std::string> PeFile::ImportedDlls() const {
  std::vector<std::string> dlls;
  const struct {
    std::size_t directory, entrySize, nameField;
  } tables[] = {{kImportDirectory, 20, 12}, {kDelayImportDirectory, 32, 4}};
  for (const auto& table : tables) {
    if (table.directory >= directories_.size() || directories_[table.directory].rva == 0) {
      continue;
    }
    for (std::uint32_t entry = directories_[table.directory].rva;; entry += table.entrySize) {
      const std::uint32_t name = ReadU32(At(entry, table.entrySize), table.nameField);
      if (name == 0) {
        break;
      }
      dlls.push_back(AsciizAt(name));
    }
  }
  return dlls;
}

std::vector<ResourceEntry> PeFile::Resources() const {
  std::vector<ResourceEntry> resources;
  if (kResourceDirectory >= directories_.size() || directories_[kResourceDirectory].rva == 0) {
    return resources;
  }
  ResourceEntry path;
  WalkResources(0, 0, path, resources);
  return resources;
}

// A name field with the top bit set holds the offset of a counted UTF-16 string within the
// resource section; else it is a numeric identifier.
ResourceKey PeFile::KeyOf(std::uint32_t nameField) const {
  ResourceKey key;
  if ((nameField & 0x80000000u) == 0) {
    key.id = static_cast<std::uint16_t>(nameField);
    return key;
  }
  const std::uint32_t at = directories_[kResourceDirectory].rva + (nameField & 0x7FFFFFFFu);
  const std::uint16_t length = ReadU16(At(at, 2), 0);
  const auto units = At(at + 2, 2u * length);
  key.textOffset = OffsetOf(at + 2);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint16_t unit = ReadU16(units, 2 * i);
    text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  key.text = text;
  return key;
}

// Three levels: type, name, language. A directory holds 16 bytes of header with the counts of
// named and numbered entries at 12 and 14, then 8-byte entries; an entry's second field points
// at a subdirectory when its top bit is set, else at a data entry (address, size).
void PeFile::WalkResources(std::size_t directoryOffset, int level, ResourceEntry& path,
                           std::vector<ResourceEntry>& out) const {
  const std::uint32_t base = directories_[kResourceDirectory].rva;
  const auto header = At(base + static_cast<std::uint32_t>(directoryOffset), 16);
  const std::size_t count = ReadU16(header, 12) + ReadU16(header, 14);
  for (std::size_t i = 0; i < count; ++i) {
    const auto entry = At(base + static_cast<std::uint32_t>(directoryOffset + 16 + 8 * i), 8);
    const ResourceKey key = KeyOf(ReadU32(entry, 0));
    const std::uint32_t target = ReadU32(entry, 4);
    if (level == 0) {
      path.type = key;
    } else if (level == 1) {
      path.name = key;
    } else {
      path.language = key.id;
    }
    if ((target & 0x80000000u) != 0) {
      WalkResources(target & 0x7FFFFFFFu, level + 1, path, out);
      continue;
    }
    const auto data = At(base + target, 16);
    ResourceEntry leaf = path;
    leaf.bytes = At(ReadU32(data, 0), ReadU32(data, 4));
    leaf.dataEntryOffset = OffsetOf(base + target);
    out.push_back(leaf);
  }
}
