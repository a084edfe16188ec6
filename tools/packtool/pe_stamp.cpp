// The PE writer: reads the stub's headers and resource tree, merges the resources to add into the
// tree, writes the resource section anew where it lies, moves the base relocations behind it and
// brings the headers that describe the image up to date. Offsets and fields are those of the PE
// format (PE32 and PE32+ differ only in where the data directories start).
#include "pe_stamp.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>

#include "pack/format.h"

namespace {

constexpr std::size_t kPeHeaderOffsetField = 0x3C;
constexpr std::uint16_t kMzSignature = 0x5A4D;
constexpr std::uint32_t kPeSignature = 0x00004550;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
// Fields of the optional header, at the same offsets in PE32 and PE32+.
constexpr std::size_t kSizeOfInitializedDataField = 8;
constexpr std::size_t kSectionAlignmentField = 32;
constexpr std::size_t kFileAlignmentField = 36;
constexpr std::size_t kSizeOfImageField = 56;
constexpr std::size_t kSizeOfHeadersField = 60;
constexpr std::size_t kCheckSumField = 64;
constexpr std::size_t kPe32DirectoryCountField = 92;
constexpr std::size_t kPe32PlusDirectoryCountField = 108;
constexpr std::size_t kDataDirectorySize = 8;
constexpr std::size_t kResourceDirectory = 2;
constexpr std::size_t kCertificateDirectory = 4;
constexpr std::size_t kRelocationDirectory = 5;
// A section header: its name, then VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData.
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kSectionNameSize = 8;
constexpr std::size_t kVirtualSizeField = 8;
constexpr std::size_t kVirtualAddressField = 12;
constexpr std::size_t kRawSizeField = 16;
constexpr std::size_t kRawOffsetField = 20;
// The resource tree: directories of a 16-byte header (the counts of named and of numbered entries
// at 12 and 14) and 8-byte entries, over 16-byte data entries (address, size, code page). In an
// entry, the top bit marks a name given as a string and a target that is a directory.
constexpr std::size_t kDirectoryHeaderSize = 16;
constexpr std::size_t kNamedCountField = 12;
constexpr std::size_t kNumberedCountField = 14;
constexpr std::size_t kDirectoryEntrySize = 8;
constexpr std::size_t kDataEntrySize = 16;
constexpr std::uint32_t kTopBit = 0x80000000u;
// Windows' resource compiler aligns each resource's data to 8 bytes.
constexpr std::uint64_t kDataAlignment = 8;
constexpr std::uint32_t kGermanLanguage = 1031;
constexpr std::uint64_t kLargestSize = 0xFFFFFFFFu;

[[noreturn]] void Refuse(const std::string& why) {
  throw StampRefused(why);
}

[[noreturn]] void RefuseInconsistent(const std::string& what) {
  Refuse("the stub's headers are inconsistent: " + what);
}

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

bool IsPowerOfTwo(std::uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// The stub's bytes, every read checked against their end.
class StubBytes {
 public:
  explicit StubBytes(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  std::uint64_t Size() const { return bytes_.size(); }
  std::span<const unsigned char> Range(std::uint64_t at, std::uint64_t size) const {
    if (at > bytes_.size() || size > bytes_.size() - at) {
      Refuse("the stub is cut short: its headers or resources reach past its end");
    }
    return bytes_.subspan(at, size);
  }
  std::uint16_t U16(std::uint64_t at) const {
    const auto field = Range(at, 2);
    return static_cast<std::uint16_t>(field[0] | field[1] << 8);
  }
  std::uint32_t U32(std::uint64_t at) const {
    return U16(at) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
  }

 private:
  std::span<const unsigned char> bytes_;
};

void Put16(std::span<unsigned char> out, std::uint64_t at, std::uint64_t value) {
  out[at] = static_cast<unsigned char>(value);
  out[at + 1] = static_cast<unsigned char>(value >> 8);
}

void Put32(std::span<unsigned char> out, std::uint64_t at, std::uint64_t value) {
  Put16(out, at, value & 0xFFFF);
  Put16(out, at + 2, value >> 16);
}

struct Section {
  std::string name;
  std::uint64_t header = 0;  // where its header lies in the file
  std::uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0;

  // A section of no virtual size is as large in memory as its data, as the loader maps it.
  std::uint64_t VirtualEnd() const {
    return std::uint64_t{virtualAddress} + (virtualSize != 0 ? virtualSize : rawSize);
  }
  std::uint64_t RawEnd() const { return std::uint64_t{rawOffset} + rawSize; }
  bool Holds(std::uint32_t rva, std::uint32_t size) const {
    return rva >= virtualAddress && std::uint64_t{rva} + size <= VirtualEnd();
  }
};

struct DataDirectory {
  std::uint32_t rva = 0, size = 0;
};

struct Headers {
  std::uint64_t optionalHeader = 0;
  std::uint64_t directories = 0;  // where the first data directory lies
  std::vector<DataDirectory> directory;
  std::uint32_t sectionAlignment = 0, fileAlignment = 0;
  std::vector<Section> sections;

  DataDirectory Directory(std::size_t index) const {
    return index < directory.size() ? directory[index] : DataDirectory{};
  }
  std::uint64_t DirectoryField(std::size_t index) const {
    return directories + kDataDirectorySize * index;
  }
};

std::uint64_t ReadOptionalHeader(const StubBytes& stub, std::uint64_t coff, Headers& headers) {
  const std::uint16_t optionalSize = stub.U16(coff + 16);
  const std::uint64_t optional = coff + kCoffHeaderSize;
  const std::uint16_t magic = stub.U16(optional);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) {
    Refuse("not a Windows program of 32 or 64 bits: its optional header is of an unknown kind");
  }
  const std::uint64_t countField =
      optional +
      (magic == kPe32PlusMagic ? kPe32PlusDirectoryCountField : kPe32DirectoryCountField);
  const std::uint32_t directoryCount = stub.U32(countField);
  headers.optionalHeader = optional;
  headers.directories = countField + 4;
  if (headers.DirectoryField(directoryCount) > optional + optionalSize) {
    RefuseInconsistent("its data directories do not fit in its optional header");
  }
  for (std::uint32_t i = 0; i < directoryCount; ++i) {
    headers.directory.push_back(
        {stub.U32(headers.DirectoryField(i)), stub.U32(headers.DirectoryField(i) + 4)});
  }
  headers.sectionAlignment = stub.U32(optional + kSectionAlignmentField);
  headers.fileAlignment = stub.U32(optional + kFileAlignmentField);
  if (!IsPowerOfTwo(headers.sectionAlignment) || !IsPowerOfTwo(headers.fileAlignment) ||
      headers.fileAlignment > headers.sectionAlignment) {
    RefuseInconsistent(
        "its alignments are not powers of two, the file's no larger than the sections'");
  }
  return optional + optionalSize;
}

// The sections in the order of their addresses, none overlapping another in memory, each one's
// data inside the file.
void ReadSections(const StubBytes& stub, std::uint64_t table, std::uint16_t count,
                  Headers& headers) {
  const std::uint32_t sizeOfHeaders = stub.U32(headers.optionalHeader + kSizeOfHeadersField);
  if (table + kSectionHeaderSize * count > sizeOfHeaders) {
    RefuseInconsistent("its section table reaches past the size of its headers");
  }
  for (std::uint16_t i = 0; i < count; ++i) {
    Section section;
    section.header = table + kSectionHeaderSize * i;
    const auto name = stub.Range(section.header, kSectionNameSize);
    section.name.assign(name.begin(), std::find(name.begin(), name.end(), 0));
    section.virtualSize = stub.U32(section.header + kVirtualSizeField);
    section.virtualAddress = stub.U32(section.header + kVirtualAddressField);
    section.rawSize = stub.U32(section.header + kRawSizeField);
    section.rawOffset = stub.U32(section.header + kRawOffsetField);
    stub.Range(section.rawOffset, section.rawSize);
    if (!headers.sections.empty() &&
        section.virtualAddress < headers.sections.back().VirtualEnd()) {
      RefuseInconsistent("its sections are not in the order of their addresses, or overlap");
    }
    headers.sections.push_back(section);
  }
}

Headers ReadHeaders(const StubBytes& stub) {
  if (stub.Size() < 2 || stub.U16(0) != kMzSignature) {
    Refuse("not a Windows program: the file does not start with an MZ header");
  }
  const std::uint32_t pe = stub.U32(kPeHeaderOffsetField);
  if (stub.U32(pe) != kPeSignature) {
    Refuse("not a Windows program: there is no PE signature where its MZ header points");
  }
  const std::uint64_t coff = std::uint64_t{pe} + 4;
  Headers headers;
  const std::uint64_t sectionTable = ReadOptionalHeader(stub, coff, headers);
  ReadSections(stub, sectionTable, stub.U16(coff + 2), headers);
  return headers;
}

// Where the resource section and the section of base relocations behind it (if any) lie.
struct Layout {
  std::size_t resources = 0;
  std::optional<std::size_t> relocations;
};

// The resource section is the one that the resource directory starts.
std::size_t ResourceSection(const Headers& headers) {
  const DataDirectory resources = headers.Directory(kResourceDirectory);
  const auto& sections = headers.sections;
  const auto found = std::ranges::find_if(sections, [&](const Section& section) {
    return resources.rva != 0 && section.virtualAddress == resources.rva;
  });
  if (found == sections.end()) {
    Refuse("the stub has no resource section (no section starts at its resource directory)");
  }
  if (found->rawSize == 0 || resources.size > found->rawSize) {
    RefuseInconsistent("its resource directory is larger than the data of its section");
  }
  return static_cast<std::size_t>(found - sections.begin());
}

// The resources can grow when theirs is the last section, or when only the base relocations
// follow it: they refer to addresses in other sections, so their own section can move.
std::optional<std::size_t> RelocationsBehind(const Headers& headers, std::size_t resources) {
  const DataDirectory relocations = headers.Directory(kRelocationDirectory);
  const auto& sections = headers.sections;
  std::optional<std::size_t> found;
  for (std::size_t i = resources + 1; i < sections.size(); ++i) {
    if (i == resources + 1 && relocations.rva != 0 &&
        sections[i].Holds(relocations.rva, relocations.size)) {
      found = i;
      continue;
    }
    if (sections[i].name == ".reloc") {
      RefuseInconsistent("its base-relocation directory does not lie in its section .reloc");
    }
    Refuse("the section " + sections[i].name +
           " follows the resource section: only the base relocations (.reloc) can be moved "
           "behind the grown resources");
  }
  return found;
}

// The file ends with the data of the last section, and the data of the resources and of the
// relocations come last, in that order, as the writer puts them back. The linker may leave a
// section's size in the file unaligned (the resource section, when it merges resource files) and
// pad the file to the alignment after it: the loader reads that much.
void RefuseDataOutOfPlace(const StubBytes& stub, const Headers& headers, const Layout& layout) {
  const auto& sections = headers.sections;
  const auto alignedEnd = [&](const Section& section) {
    return AlignUp(section.RawEnd(), headers.fileAlignment);
  };
  std::uint64_t dataEnd = 0;
  for (const Section& section : sections) {
    dataEnd = std::max(dataEnd, section.rawSize != 0 ? alignedEnd(section) : 0);
  }
  if (stub.Size() > dataEnd) {
    Refuse("the stub has " + std::to_string(stub.Size() - dataEnd) +
           " bytes after its last section: stamp the stub as the build leaves it");
  }
  const Section& resources = sections[layout.resources];
  for (std::size_t i = 0; i < layout.resources; ++i) {
    if (sections[i].rawSize != 0 && sections[i].RawEnd() > resources.rawOffset) {
      RefuseInconsistent("the data of the section " + sections[i].name +
                         " lies behind the resources in the file");
    }
  }
  if (layout.relocations && sections[*layout.relocations].rawSize != 0 &&
      sections[*layout.relocations].rawOffset != alignedEnd(resources)) {
    RefuseInconsistent("the data of the base relocations does not follow the resources");
  }
}

Layout FindLayout(const StubBytes& stub, const Headers& headers) {
  const DataDirectory certificates = headers.Directory(kCertificateDirectory);
  if (certificates.rva != 0 || certificates.size != 0) {
    Refuse("the stub is signed: stamp the unsigned stub, then sign the installer");
  }
  Layout layout;
  layout.resources = ResourceSection(headers);
  layout.relocations = RelocationsBehind(headers, layout.resources);
  RefuseDataOutOfPlace(stub, headers, layout);
  return layout;
}

// A resource type, name or language: a string of UTF-16 code units, or a number.
struct ResourceKey {
  bool named = false;
  std::u16string text;
  std::uint32_t id = 0;
};

// The order of a resource directory's entries, which Windows' lookup searches by halves: the
// named entries first, by their code units (a name before a longer one that starts with it), then
// the numbered ones ascending.
bool operator<(const ResourceKey& left, const ResourceKey& right) {
  if (left.named != right.named) {
    return left.named;
  }
  return left.named ? left.text < right.text : left.id < right.id;
}

// A resource's data: the stub's own bytes, or the index of an added resource and its size.
struct ResourceData {
  std::variant<std::span<const unsigned char>, std::size_t> bytes;
  std::uint64_t size = 0;
  std::uint32_t codePage = 0;
};

using LanguageDirectory = std::map<ResourceKey, ResourceData>;
using NameDirectory = std::map<ResourceKey, LanguageDirectory>;
using ResourceTree = std::map<ResourceKey, NameDirectory>;

// Reads the tree of the resource section: the directories of types, of names and of languages,
// over data entries; its offsets count from the section's start. The entries read and the data
// that they give are bounded by the section's size, so that a tree whose directories point back
// into each other, or at one large datum again and again, is refused rather than followed.
class TreeReader {
 public:
  TreeReader(const StubBytes& stub, const Section& section)
      : stub_(stub),
        section_(section),
        entriesLeft_(section.rawSize / kDirectoryEntrySize),
        bytesLeft_(section.rawSize) {}

  ResourceTree Read() {
    ResourceTree tree;
    for (const Entry& type : Entries(0, true)) {
      for (const Entry& name : Entries(type.target, true)) {
        LanguageDirectory& languages = tree[type.key][name.key];
        for (const Entry& language : Entries(name.target, false)) {
          if (!languages.emplace(language.key, Data(language.target)).second) {
            Refuse("the stub's resource tree lists one resource twice");
          }
        }
      }
    }
    return tree;
  }

 private:
  struct Entry {
    ResourceKey key;
    std::uint32_t target;
  };

  std::span<const unsigned char> InSection(std::uint64_t offset, std::uint64_t size) const {
    if (offset > section_.rawSize || size > section_.rawSize - offset) {
      Refuse("the stub's resource tree points outside its resource section");
    }
    return stub_.Range(section_.rawOffset + offset, size);
  }
  std::uint16_t U16(std::uint64_t offset) const { return StubBytes(InSection(offset, 2)).U16(0); }
  std::uint32_t U32(std::uint64_t offset) const { return StubBytes(InSection(offset, 4)).U32(0); }

  // The entries of the directory at that offset, whose targets must all be directories or all
  // data entries, as the tree's level asks.
  std::vector<Entry> Entries(std::uint32_t offset, bool ofDirectories) {
    const std::uint32_t count = U16(offset + kNamedCountField) + U16(offset + kNumberedCountField);
    if (count > entriesLeft_) {
      Refuse("the stub's resource tree holds more entries than its section has room for");
    }
    entriesLeft_ -= count;
    std::vector<Entry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t at = offset + kDirectoryHeaderSize + kDirectoryEntrySize * i;
      const std::uint32_t target = U32(at + 4);
      if (((target & kTopBit) != 0) != ofDirectories) {
        Refuse("the stub's resource tree is not three levels deep (type, name, language)");
      }
      entries.push_back({Key(U32(at)), target & ~kTopBit});
    }
    return entries;
  }

  ResourceKey Key(std::uint32_t nameField) const {
    if ((nameField & kTopBit) == 0) {
      return {false, {}, nameField};
    }
    const std::uint32_t offset = nameField & ~kTopBit;
    const std::uint16_t length = U16(offset);
    const auto units = InSection(std::uint64_t{offset} + 2, 2u * length);
    ResourceKey key{true, {}, 0};
    for (std::size_t i = 0; i < length; ++i) {
      key.text.push_back(static_cast<char16_t>(units[2 * i] | units[2 * i + 1] << 8));
    }
    return key;
  }

  ResourceData Data(std::uint32_t offset) {
    const std::uint32_t rva = U32(offset);
    const std::uint32_t size = U32(offset + 4);
    if (rva < section_.virtualAddress || size > bytesLeft_) {
      Refuse("the stub's resource data lies outside its resource section");
    }
    bytesLeft_ -= size;
    return {InSection(rva - section_.virtualAddress, size), size, U32(offset + 8)};
  }

  const StubBytes& stub_;
  const Section& section_;
  std::uint64_t entriesLeft_;
  std::uint64_t bytesLeft_;
};

ResourceKey TextKey(const std::string& text) {
  if (!std::ranges::all_of(text, [](unsigned char c) { return c != 0 && c < 0x80; })) {
    Refuse("the resource name " + text + " is not ASCII");
  }
  return {true, std::u16string(text.begin(), text.end()), 0};
}

// A stored string key as the bytes of an ASCII name; none when it holds another character.
std::optional<std::string> AsciiText(const ResourceKey& key) {
  if (!key.named || !std::ranges::all_of(key.text, [](char16_t unit) { return unit < 0x80; })) {
    return std::nullopt;
  }
  return std::string(key.text.begin(), key.text.end());
}

bool SameName(const ResourceKey& stored, const std::string& name) {
  const std::optional<std::string> text = AsciiText(stored);
  return text && SameIgnoringAsciiCase(*text, name);
}

// A resource of the stub under the same type and name, letter case ignored as Windows' lookup
// ignores it, in any language, would be found in place of the added one or beside it.
void RefuseCarried(const ResourceTree& tree, const SizedResource& resource) {
  for (const auto& [type, names] : tree) {
    for (const auto& name : names) {
      if (SameName(type, resource.type) && SameName(name.first, resource.name)) {
        Refuse("the stub already carries the resource " + resource.type + " " + resource.name +
               ": stamp the stub without the pack's resources");
      }
    }
  }
}

void AddResources(ResourceTree& tree, std::span<const SizedResource> resources) {
  for (const SizedResource& resource : resources) {
    RefuseCarried(tree, resource);
  }
  const ResourceKey german{false, {}, kGermanLanguage};
  for (std::size_t index = 0; index < resources.size(); ++index) {
    const SizedResource& resource = resources[index];
    LanguageDirectory& languages = tree[TextKey(resource.type)][TextKey(resource.name)];
    if (!languages.emplace(german, ResourceData{index, resource.size, 0}).second) {
      Refuse("two resources to add are both " + resource.type + " " + resource.name);
    }
  }
}

// Writes the resource section of a tree: the directories breadth first (the root, the types'
// directories, the names' directories), then the data entries, the names' strings and the data,
// each resource's data aligned. The section's size is known before it is written, so that it is
// written in its place in the installer.
class SectionWriter {
 public:
  SectionWriter(const ResourceTree& tree, std::uint32_t sectionAddress)
      : tree_(tree), sectionAddress_(sectionAddress) {
    std::uint64_t typeDirectories = 0, nameDirectories = 0, dataEntries = 0, strings = 0;
    std::uint64_t data = 0;
    CountStrings(tree_, strings);
    for (const auto& [type, names] : tree_) {
      typeDirectories += DirectorySize(names.size());
      CountStrings(names, strings);
      for (const auto& [name, languages] : names) {
        nameDirectories += DirectorySize(languages.size());
        CountStrings(languages, strings);
        dataEntries += kDataEntrySize * languages.size();
        for (const auto& [language, datum] : languages) {
          data += AlignUp(datum.size, kDataAlignment);
          RefuseOutgrowing(data);
        }
      }
    }
    typeDirectory_ = DirectorySize(tree_.size());
    nameDirectory_ = typeDirectory_ + typeDirectories;
    dataEntry_ = nameDirectory_ + nameDirectories;
    string_ = dataEntry_ + dataEntries;
    data_ = AlignUp(string_ + strings, kDataAlignment);
    size_ = data_ + data;
    RefuseOutgrowing(size_);
  }

  std::uint64_t Size() const { return size_; }

  // Writes the section into `out`, Size() bytes of zeros, once; gives where the data of each of
  // the `added` resources goes in it.
  std::vector<std::uint64_t> Write(std::span<unsigned char> out, std::size_t added) {
    out_ = out;
    places_.assign(added, 0);
    std::uint64_t rootEntry = WriteDirectoryHeader(0, tree_);
    for (const auto& [type, names] : tree_) {
      rootEntry = WriteEntry(rootEntry, type, kTopBit | typeDirectory_);
      std::uint64_t typeEntry = WriteDirectoryHeader(typeDirectory_, names);
      typeDirectory_ += DirectorySize(names.size());
      for (const auto& [name, languages] : names) {
        typeEntry = WriteEntry(typeEntry, name, kTopBit | nameDirectory_);
        std::uint64_t nameEntry = WriteDirectoryHeader(nameDirectory_, languages);
        nameDirectory_ += DirectorySize(languages.size());
        for (const auto& [language, data] : languages) {
          nameEntry = WriteEntry(nameEntry, language, dataEntry_);
          WriteData(data);
        }
      }
    }
    return std::move(places_);
  }

 private:
  static std::uint64_t DirectorySize(std::uint64_t entries) {
    return kDirectoryHeaderSize + kDirectoryEntrySize * entries;
  }

  void RefuseOutgrowing(std::uint64_t size) const {
    if (size > kLargestSize || sectionAddress_ + size > kLargestSize) {
      Refuse("the installer would outgrow the 4 GB that a Windows program's sizes can describe");
    }
  }

  template <typename Directory>
  static void CountStrings(const Directory& directory, std::uint64_t& strings) {
    for (const auto& entry : directory) {
      strings += entry.first.named ? 2 + 2 * entry.first.text.size() : 0;
    }
  }

  // The header of a directory and where its first entry goes.
  template <typename Directory>
  std::uint64_t WriteDirectoryHeader(std::uint64_t at, const Directory& directory) {
    const auto named =
        std::ranges::count_if(directory, [](const auto& e) { return e.first.named; });
    Put16(out_, at + kNamedCountField, named);
    Put16(out_, at + kNumberedCountField, directory.size() - named);
    return at + kDirectoryHeaderSize;
  }

  // An entry and where the next one goes.
  std::uint64_t WriteEntry(std::uint64_t at, const ResourceKey& key, std::uint64_t target) {
    Put32(out_, at, key.named ? kTopBit | WriteString(key.text) : key.id);
    Put32(out_, at + 4, target);
    return at + kDirectoryEntrySize;
  }

  // A name as a counted UTF-16 string, and where it went.
  std::uint64_t WriteString(const std::u16string& text) {
    const std::uint64_t at = string_;
    Put16(out_, at, text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      Put16(out_, at + 2 + 2 * i, text[i]);
    }
    string_ += 2 + 2 * text.size();
    return at;
  }

  // The stub's own data is copied; an added resource's place is kept for its bytes.
  void WriteData(const ResourceData& data) {
    Put32(out_, dataEntry_, sectionAddress_ + data_);
    Put32(out_, dataEntry_ + 4, data.size);
    Put32(out_, dataEntry_ + 8, data.codePage);
    dataEntry_ += kDataEntrySize;
    if (const auto* stubBytes = std::get_if<std::span<const unsigned char>>(&data.bytes)) {
      std::ranges::copy(*stubBytes, out_.begin() + static_cast<std::ptrdiff_t>(data_));
    } else {
      places_[std::get<std::size_t>(data.bytes)] = data_;
    }
    data_ = AlignUp(data_ + data.size, kDataAlignment);
  }

  const ResourceTree& tree_;
  const std::uint32_t sectionAddress_;
  // Where the next of each part goes.
  std::uint64_t typeDirectory_ = 0, nameDirectory_ = 0, dataEntry_ = 0, string_ = 0, data_ = 0;
  std::uint64_t size_ = 0;
  std::span<unsigned char> out_;
  std::vector<std::uint64_t> places_;
};

// The image checksum that imagehlp's MapFileAndCheckSum computes: the file's 16-bit words summed
// with each carry folded back, plus the file's length. The checksum field itself must be zero.
// The carries are folded once, at the end: 64 bits hold the sum of the words of any file, and a
// late fold gives what a fold after every word gives (the sum's remainder by 0xFFFF, and 0 only
// when every word is 0), with no chain from one word's sum to the next.
std::uint32_t PeChecksum(std::span<const unsigned char> file) {
  std::uint64_t sum = 0;
  for (std::size_t at = 0; at + 1 < file.size(); at += 2) {
    sum += file[at] | file[at + 1] << 8;
  }
  if (file.size() % 2 != 0) {
    sum += file.back();
  }
  while (sum > 0xFFFF) {
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return static_cast<std::uint32_t>(sum + file.size());
}

// The stub up to its resource section, room of zeros for the new section of that size and the base
// relocations behind it, with the headers that describe them brought up to date but for the
// checksum, which stays zero until every byte is written.
std::vector<unsigned char> Assemble(const StubBytes& stub, const Headers& headers,
                                    const Layout& layout, std::uint64_t sectionSize) {
  const Section& resources = headers.sections[layout.resources];
  const std::uint64_t rawSize = AlignUp(sectionSize, headers.fileAlignment);
  const std::uint64_t resourcesEnd =
      AlignUp(std::uint64_t{resources.virtualAddress} + sectionSize, headers.sectionAlignment);
  std::uint64_t fileSize = resources.rawOffset + rawSize;
  std::uint64_t imageEnd = resourcesEnd;
  const Section* relocations =
      layout.relocations ? &headers.sections[*layout.relocations] : nullptr;
  if (relocations != nullptr) {
    fileSize += relocations->rawSize;
    imageEnd = resourcesEnd + (relocations->VirtualEnd() - relocations->virtualAddress);
  }
  const std::uint64_t optional = headers.optionalHeader;
  const std::uint64_t sizeOfImage = AlignUp(imageEnd, headers.sectionAlignment);
  const std::uint64_t initializedData =
      std::max<std::int64_t>(0, std::int64_t{stub.U32(optional + kSizeOfInitializedDataField)} +
                                    static_cast<std::int64_t>(rawSize) - resources.rawSize);
  if (fileSize > kLargestSize || sizeOfImage > kLargestSize || initializedData > kLargestSize) {
    Refuse("the installer would outgrow the 4 GB that a Windows program's sizes can describe");
  }

  std::vector<unsigned char> out(fileSize);
  std::ranges::copy(stub.Range(0, resources.rawOffset), out.begin());
  const std::uint64_t resourcesRawEnd = resources.rawOffset + rawSize;
  Put32(out, resources.header + kVirtualSizeField, sectionSize);
  Put32(out, resources.header + kRawSizeField, rawSize);
  Put32(out, headers.DirectoryField(kResourceDirectory) + 4, sectionSize);
  if (relocations != nullptr) {
    const auto data = stub.Range(relocations->rawOffset, relocations->rawSize);
    Put32(out, relocations->header + kVirtualAddressField, resourcesEnd);
    Put32(out, relocations->header + kRawOffsetField, data.empty() ? 0 : resourcesRawEnd);
    std::ranges::copy(data, out.begin() + static_cast<std::ptrdiff_t>(resourcesRawEnd));
    const std::uint64_t moved =
        headers.Directory(kRelocationDirectory).rva - relocations->virtualAddress + resourcesEnd;
    Put32(out, headers.DirectoryField(kRelocationDirectory), moved);
  }
  Put32(out, optional + kSizeOfImageField, sizeOfImage);
  Put32(out, optional + kSizeOfInitializedDataField, initializedData);
  Put32(out, optional + kCheckSumField, 0);
  return out;
}

std::vector<SizedResource> SizesOf(std::span<const StampResource> resources) {
  std::vector<SizedResource> sizes;
  for (const StampResource& resource : resources) {
    sizes.push_back({resource.type, resource.name, resource.bytes.size()});
  }
  return sizes;
}

}  // namespace

// The stub's tree keeps every resource it has, with its code page; the added ones go in under
// their string types and names in German. Equal input gives equal output: the tree is ordered
// and the directories carry no time.
std::vector<unsigned char> StampResources(std::span<const unsigned char> stub,
                                          std::span<const SizedResource> resources,
                                          const WriteResourceBytes& writeBytes) {
  const StubBytes bytes(stub);
  const Headers headers = ReadHeaders(bytes);
  const Layout layout = FindLayout(bytes, headers);
  const Section& resourceSection = headers.sections[layout.resources];
  ResourceTree tree = TreeReader(bytes, resourceSection).Read();
  AddResources(tree, resources);
  SectionWriter section(tree, resourceSection.virtualAddress);
  std::vector<unsigned char> out = Assemble(bytes, headers, layout, section.Size());
  const auto sectionBytes = std::span(out).subspan(resourceSection.rawOffset, section.Size());
  const std::vector<std::uint64_t> places = section.Write(sectionBytes, resources.size());
  for (std::size_t index = 0; index < resources.size(); ++index) {
    writeBytes(index, sectionBytes.subspan(places[index], resources[index].size));
  }
  Put32(out, headers.optionalHeader + kCheckSumField, PeChecksum(out));
  return out;
}

std::vector<unsigned char> StampResources(std::span<const unsigned char> stub,
                                          std::span<const StampResource> resources) {
  return StampResources(stub, SizesOf(resources),
                        [&](std::size_t index, std::span<unsigned char> place) {
                          std::ranges::copy(resources[index].bytes, place.begin());
                        });
}
