// pe_reader: prints what the checks of a built executable compare: its format, its imported
// DLLs, its resources (and the bytes of one), its icon group and its version strings; and where a
// resource's entry lies, for the tests that damage it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "pe_file.h"

namespace {

constexpr std::uint16_t kIconType = 3;
constexpr std::uint16_t kVersionType = 16;

std::string MachineName(std::uint16_t machine) {
  switch (machine) {
    case 0x14C:
      return "i386";
    case 0x8664:
      return "x86-64";
    default:
      return Numbered("machine-", machine);
  }
}

std::string SubsystemName(std::uint16_t subsystem) {
  switch (subsystem) {
    case 2:
      return "GUI";
    case 3:
      return "console";
    default:
      return Numbered("subsystem-", subsystem);
  }
}

// FNV-1a, 64 bits: enough to tell two images apart in a listing.
std::string Fingerprint(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint8_t byte : bytes) {
    hash = (hash ^ byte) * 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

const ResourceEntry* FindResource(const std::vector<ResourceEntry>& resources,
                                  const std::string& type, const std::string& name) {
  for (const ResourceEntry& resource : resources) {
    if (resource.type.ToString() == type && resource.name.ToString() == name) {
      return &resource;
    }
  }
  return nullptr;
}

void PrintIconLine(unsigned width, unsigned height, unsigned bitCount,
                   std::span<const std::uint8_t> image) {
  std::cout << (width == 0 ? 256 : width) << "x" << (height == 0 ? 256 : height) << " " << bitCount
            << "bpp " << image.size() << " " << Fingerprint(image) << "\n";
}

// A group icon resource: 6 bytes of header with the count at 4, then 14-byte entries (width,
// height, colours, reserved, planes, bit count, size, icon resource id at 12).
int PrintIconGroup(const PeFile& pe, const std::string& groupName) {
  const std::vector<ResourceEntry> resources = pe.Resources();
  const ResourceEntry* group = FindResource(resources, "#14", groupName);
  if (group == nullptr) {
    std::cerr << "no icon group " << groupName << "\n";
    return 1;
  }
  const std::uint16_t count = ReadU16(group->bytes, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 14 * i;
    const std::uint16_t id = ReadU16(group->bytes, entry + 12);
    const ResourceEntry* image = FindResource(resources, NumberedKey(kIconType), NumberedKey(id));
    if (image == nullptr) {
      std::cerr << "icon image #" << id << " missing\n";
      return 1;
    }
    PrintIconLine(group->bytes[entry], group->bytes[entry + 1], ReadU16(group->bytes, entry + 6),
                  image->bytes);
  }
  return 0;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot open " + path);
  }
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An .ico file: the same 6-byte header, then 16-byte entries with the image's size at 8 and its
// offset in the file at 12.
int PrintIcoFile(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadFile(path);
  const std::uint16_t count = ReadU16(bytes, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const std::uint32_t size = ReadU32(bytes, entry + 8);
    const std::uint32_t offset = ReadU32(bytes, entry + 12);
    if (offset + static_cast<std::size_t>(size) > bytes.size()) {
      throw std::runtime_error("icon image past the end of " + path);
    }
    PrintIconLine(bytes[entry], bytes[entry + 1], ReadU16(bytes, entry + 6),
                  std::span(bytes).subspan(offset, size));
  }
  return 0;
}

std::size_t AlignedTo4(std::size_t offset) {
  return (offset + 3) & ~std::size_t{3};
}

// One node of a version resource: length, value length, type (1: text, value length in
// characters), a zero-terminated UTF-16 key, the value and the children, each 4-byte aligned.
// Text values are printed as key=value.
void PrintVersionNode(std::span<const std::uint8_t> data, std::size_t offset) {
  const std::uint16_t length = ReadU16(data, offset);
  const std::uint16_t valueLength = ReadU16(data, offset + 2);
  const std::uint16_t type = ReadU16(data, offset + 4);
  std::string key;
  std::size_t at = offset + 6;
  for (; ReadU16(data, at) != 0; at += 2) {
    key.push_back(static_cast<char>(ReadU16(data, at)));
  }
  at = AlignedTo4(at + 2);
  if (key == "VS_VERSION_INFO") {
    const std::uint32_t ms = ReadU32(data, at + 8);
    const std::uint32_t ls = ReadU32(data, at + 12);
    std::cout << "FILEVERSION " << (ms >> 16) << "." << (ms & 0xFFFF) << "." << (ls >> 16) << "."
              << (ls & 0xFFFF) << "\n";
  }
  if (type == 1 && valueLength > 0) {
    std::string value;
    for (std::size_t i = 0; i < valueLength; ++i) {
      const std::uint16_t unit = ReadU16(data, at + 2 * i);
      if (unit == 0) {
        break;
      }
      value.push_back(static_cast<char>(unit));
    }
    std::cout << key << "=" << value << "\n";
  }
  at = AlignedTo4(at + (type == 1 ? 2u * valueLength : valueLength));
  for (const std::size_t end = offset + length; at < end; at = AlignedTo4(at + ReadU16(data, at))) {
    PrintVersionNode(data, at);
  }
}

int PrintVersion(const PeFile& pe) {
  const std::vector<ResourceEntry> resources = pe.Resources();
  const ResourceEntry* version = FindResource(resources, NumberedKey(kVersionType), NumberedKey(1));
  if (version == nullptr) {
    std::cerr << "no version resource\n";
    return 1;
  }
  PrintVersionNode(version->bytes, 0);
  return 0;
}

int Extract(const PeFile& pe, const std::string& type, const std::string& name,
            const std::string& language, const std::string& outPath) {
  for (const ResourceEntry& resource : pe.Resources()) {
    if (resource.type.ToString() == type && resource.name.ToString() == name &&
        std::to_string(resource.language) == language) {
      std::ofstream out(outPath, std::ios::binary);
      out.write(reinterpret_cast<const char*>(resource.bytes.data()),
                static_cast<std::streamsize>(resource.bytes.size()));
      return out ? 0 : 1;
    }
  }
  std::cerr << "no resource " << type << " " << name << " " << language << "\n";
  return 1;
}

// Where the resource's data entry and its name's text lie in the file, for tests that damage them.
int Locate(const PeFile& pe, const std::string& type, const std::string& name) {
  const std::vector<ResourceEntry> resources = pe.Resources();
  const ResourceEntry* resource = FindResource(resources, type, name);
  if (resource == nullptr || !resource->name.text) {
    std::cerr << "no resource " << type << " " << name << " with a name of text\n";
    return 1;
  }
  std::cout << "data_entry " << resource->dataEntryOffset << "\nname " << resource->name.textOffset
            << "\n";
  return 0;
}

int Usage() {
  std::cerr << "usage: pe_reader format|imports|resources|version <exe>\n"
               "       pe_reader extract <exe> <type> <name> <language> <out file>\n"
               "       pe_reader icon-group <exe> <group name>\n"
               "       pe_reader locate <exe> <type> <name>\n"
               "       pe_reader ico-file <icon file>\n";
  return 2;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    return Usage();
  }
  const std::string& command = args[0];
  if (command == "ico-file") {
    return PrintIcoFile(args[1]);
  }
  const PeFile pe(args[1]);
  if (command == "format" && args.size() == 2) {
    std::cout << (pe.IsPe32Plus() ? "PE32+" : "PE32") << " " << MachineName(pe.Machine()) << " "
              << SubsystemName(pe.Subsystem()) << "\n";
    return 0;
  }
  if (command == "imports" && args.size() == 2) {
    for (const std::string& dll : pe.ImportedDlls()) {
      std::cout << dll << "\n";
    }
    return 0;
  }
  if (command == "resources" && args.size() == 2) {
    for (const ResourceEntry& resource : pe.Resources()) {
      std::cout << resource.type.ToString() << " " << resource.name.ToString() << " "
                << resource.language << " " << resource.bytes.size() << "\n";
    }
    return 0;
  }
  if (command == "version" && args.size() == 2) {
    return PrintVersion(pe);
  }
  if (command == "icon-group" && args.size() == 3) {
    return PrintIconGroup(pe, args[2]);
  }
  if (command == "locate" && args.size() == 4) {
    return Locate(pe, args[2], args[3]);
  }
  if (command == "extract" && args.size() == 6) {
    return Extract(pe, args[2], args[3], args[4], args[5]);
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& failure) {
    std::cerr << "pe_reader: " << failure.what() << "\n";
    return 1;
  }
}
