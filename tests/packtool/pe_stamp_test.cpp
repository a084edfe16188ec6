// The pack tool's PE writer on real stubs that mingw-w64 builds for both Windows architectures
// (stub/build_stubs.sh): a stamped stub as readers other than the writer's own see it (the exe
// checks' PeFile, and objdump), stamps that must give equal bytes, and the stubs and damaged
// headers that it refuses, with their messages.
#include "tools/packtool/pe_stamp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/exe/pe_reader/pe_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using testing::ElementsAreArray;

struct Architecture {
  const char* name;
  const char* stubs;  // the folder of build_stubs.sh's output
  const char* objdump;

  friend void PrintTo(const Architecture& architecture, std::ostream* out) {
    *out << architecture.name;
  }
};

const Architecture kArchitectures[] = {{"i686", STUBS_I686, OBJDUMP_I686},
                                       {"x86_64", STUBS_X86_64, OBJDUMP_X86_64}};

Bytes ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  EXPECT_TRUE(in) << file;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes Stub(const Architecture& architecture, const std::string& name) {
  return ReadBytes(fs::path(architecture.stubs) / (name + ".exe"));
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Bytes that differ from one resource to the next.
Bytes Filled(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<unsigned char>((i * 131 + seed * 17) ^ (i >> 8));
  }
  return bytes;
}

// Names and types that only the right order of a directory lets the lookup find (a name before
// a longer one that starts with it, an empty resource, a size that leaves the next datum
// unaligned), beside the stub's own text resource of type TXT.
std::vector<StampResource> PackResources() {
  return {{"TXT", "CONTENTS", Text("Bell_Ring.mp3\r\n")},
          {"MP3", "BELL_RING", Filled(5000, 1)},
          {"MP3", "B", {}},
          {"MP3", "AB", Filled(70001, 2)},
          {"MP3", "A", Text("a")},
          {"ZIP", "X0A1B2C3D", Filled(1234, 3)}};
}

// The order of Windows' lookup: in each directory the string names by their code units, then the
// numbers ascending.
const char* const kStampedOrder[] = {"MP3 A",        "MP3 AB",    "MP3 B",         "MP3 BELL_RING",
                                     "TXT CONTENTS", "TXT NOTES", "ZIP X0A1B2C3D", "#3 #1",
                                     "#14 MAINICON", "#16 #1"};

// A file of the test's own, removed with it.
class TemporaryFile {
 public:
  explicit TemporaryFile(const Bytes& bytes) {
    char name[] = "/tmp/pe_stamp_test.XXXXXX";
    const int descriptor = mkstemp(name);
    EXPECT_NE(descriptor, -1);
    close(descriptor);
    path_ = name;
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  ~TemporaryFile() { fs::remove(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  char buffer[4096];
  for (std::size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, read);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

// The value of a line "<name> <value>" of objdump's listing of the headers.
std::string FieldOf(const std::string& headers, const std::string& name) {
  std::istringstream lines(headers);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string field, value;
    if (fields >> field >> value && field == name) {
      return value;
    }
  }
  ADD_FAILURE() << "objdump lists no " << name;
  return "0";
}

std::string Key(const ResourceEntry& resource) {
  return resource.type.ToString() + " " + resource.name.ToString();
}

std::string Listed(const ResourceEntry& resource) {
  return Key(resource) + " " + std::to_string(resource.language) + " " +
         std::string(resource.bytes.begin(), resource.bytes.end());
}

// A section or a data directory as objdump lists it: its size and its address, from the image's
// base.
struct ListedSection {
  std::uint64_t size, address;

  friend bool operator==(const ListedSection&, const ListedSection&) = default;
  friend void PrintTo(const ListedSection& listed, std::ostream* out) {
    *out << std::hex << "size " << listed.size << " at " << listed.address;
  }
};

std::uint64_t Hex(const std::string& text) {
  return std::stoull(text, nullptr, 16);
}

// Data directory <index> of objdump's listing of the headers: "Entry 2 <address> <size> Resource
// Directory [.rsrc]", where the name in brackets is a fixed label, not where objdump found it.
ListedSection DirectoryOf(const std::string& headers, unsigned index) {
  std::istringstream lines(headers);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string entry, address, size;
    unsigned number;
    if (fields >> entry >> number >> address >> size && entry == "Entry" && number == index) {
      return {Hex(size), Hex(address)};
    }
  }
  ADD_FAILURE() << "objdump lists no data directory " << index;
  return {};
}

struct Objdump {
  const char* program;

  std::string Headers(const TemporaryFile& file) const {
    return CommandOutput(std::string(program) + " -p " + file.Path());
  }
  // The base relocations that objdump reads from the section .reloc, block by block.
  std::string Relocations(const TemporaryFile& file) const {
    return CommandOutput(
        std::string(program) + " -p " + file.Path() +
        " | sed -n '/^PE File Base Relocations/,/^The .rsrc Resource Directory/p'");
  }
  // The lines of "objdump -h": index, name, size, address, load address, file offset...
  std::map<std::string, ListedSection> Sections(const TemporaryFile& file) const {
    const std::uint64_t imageBase = Hex(FieldOf(Headers(file), "ImageBase"));
    std::istringstream lines(CommandOutput(std::string(program) + " -h " + file.Path()));
    std::map<std::string, ListedSection> sections;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      unsigned index;
      std::string name, size, address;
      if (fields >> index >> name >> size >> address) {
        sections[name] = {Hex(size), Hex(address) - imageBase};
      }
    }
    return sections;
  }
};

class StampedStub : public testing::TestWithParam<std::tuple<Architecture, const char*>> {
 protected:
  const Architecture& architecture() const { return std::get<0>(GetParam()); }
  Bytes stub() const { return Stub(architecture(), std::get<1>(GetParam())); }
};

TEST_P(StampedStub, HoldsTheAddedResourcesInGermanAndItsOwnInLookupOrder) {
  const TemporaryFile before(stub());
  const TemporaryFile after(StampResources(stub(), PackResources()));
  const PeFile stamped(after.Path());
  std::vector<std::string> order;
  std::vector<std::string> listed;
  for (const ResourceEntry& resource : stamped.Resources()) {
    order.push_back(Key(resource));
    listed.push_back(Listed(resource));
  }
  EXPECT_THAT(order, ElementsAreArray(kStampedOrder));
  for (const StampResource& added : PackResources()) {
    const std::string expected = added.type + " " + added.name + " 1031 " +
                                 std::string(added.bytes.begin(), added.bytes.end());
    EXPECT_THAT(listed, testing::Contains(expected)) << added.type << " " << added.name;
  }
  const PeFile unstamped(before.Path());
  for (const ResourceEntry& own : unstamped.Resources()) {
    EXPECT_THAT(listed, testing::Contains(Listed(own))) << Key(own);
  }
}

// Each resource's data entry holds an address that is a multiple of 8, as the resource compiler
// aligns them.
TEST_P(StampedStub, AlignsEachResourcesData) {
  const Bytes stamped = StampResources(stub(), PackResources());
  const TemporaryFile after(stamped);
  const PeFile reader(after.Path());
  for (const ResourceEntry& resource : reader.Resources()) {
    EXPECT_EQ(ReadU32(stamped, resource.dataEntryOffset) % 8, 0u) << Key(resource);
  }
}

// The data directories where objdump lists the sections of those names, the relocations as objdump
// reads them unchanged, and an image size that ends where the last section ends.
TEST_P(StampedStub, ShowsObjdumpItsDirectoriesInTheirSectionsAndTheRelocationsAsBefore) {
  const TemporaryFile before(stub());
  const TemporaryFile after(StampResources(stub(), PackResources()));
  const Objdump objdump{architecture().objdump};
  const std::string headers = objdump.Headers(after);
  const std::map<std::string, ListedSection> sections = objdump.Sections(after);
  const ListedSection resources = sections.at(".rsrc");
  EXPECT_EQ(DirectoryOf(headers, 2), (ListedSection{resources.size, resources.address}));
  if (sections.contains(".reloc")) {
    EXPECT_EQ(DirectoryOf(headers, 5), (ListedSection{DirectoryOf(objdump.Headers(before), 5).size,
                                                      sections.at(".reloc").address}));
  }
  EXPECT_EQ(objdump.Relocations(after), objdump.Relocations(before));
  std::uint64_t end = 0;
  for (const auto& [name, section] : sections) {
    end = std::max(end, section.address + section.size);
  }
  // Both tool chains align sections to 4 KB.
  EXPECT_EQ(Hex(FieldOf(headers, "SizeOfImage")), (end + 0xFFF) / 0x1000 * 0x1000);
}

TEST_P(StampedStub, GivesEqualBytesForEqualInput) {
  EXPECT_EQ(StampResources(stub(), PackResources()), StampResources(stub(), PackResources()));
}

// The writer leaves no trace of the stub's own layout: adding in two stamps gives what one stamp
// of both gives, so a stamped stub is as good a stub as the linker's.
TEST_P(StampedStub, GivesInTwoStampsWhatOneGives) {
  std::vector<StampResource> all = PackResources();
  const std::vector<StampResource> first(all.begin(), all.begin() + 2);
  const std::vector<StampResource> second(all.begin() + 2, all.end());
  EXPECT_EQ(StampResources(StampResources(stub(), first), second), StampResources(stub(), all));
}

std::string TestName(const testing::TestParamInfo<StampedStub::ParamType>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
}

INSTANTIATE_TEST_SUITE_P(Stubs, StampedStub,
                         testing::Combine(testing::ValuesIn(kArchitectures),
                                          testing::Values("plain", "reloc")),
                         TestName);

// Where a stub's headers lie, for the cases that damage them.
struct HeaderOffsets {
  std::size_t pe, optional, directories, sections;

  explicit HeaderOffsets(const Bytes& stub)
      : pe(ReadU32(stub, 0x3C)),
        optional(pe + 24),
        directories(optional + (ReadU16(stub, optional) == 0x20B ? 112 : 96)),
        sections(optional + ReadU16(stub, pe + 20)) {}
  std::size_t Directory(std::size_t index) const { return directories + 8 * index; }
  std::size_t Section(std::size_t index) const { return sections + 40 * index; }
};

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<unsigned char>(value >> 8 * i);
  }
}

// Where the resource section's data lies in the file.
std::size_t ResourceSectionOffset(const Bytes& stub) {
  const HeaderOffsets offsets(stub);
  const std::uint32_t resources = ReadU32(stub, offsets.Directory(2));
  for (std::size_t i = 0;; ++i) {
    if (ReadU32(stub, offsets.Section(i) + 12) == resources) {
      return ReadU32(stub, offsets.Section(i) + 20);
    }
  }
}

struct Refusal {
  const char* title;
  const char* stub;
  std::function<void(Bytes&)> damage;
  std::vector<StampResource> resources;
  std::string message;

  friend void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.title; }
};

const std::vector<StampResource> kOneResource = {{"TXT", "CONTENTS", Text("Bell_Ring.mp3\r\n")}};

const Refusal kRefusals[] = {
    {"a text file", "plain", [](Bytes& stub) { stub = Text("not a program\n"); }, kOneResource,
     "not a Windows program: the file does not start with an MZ header"},
    {"an empty file", "plain", [](Bytes& stub) { stub.clear(); }, kOneResource,
     "not a Windows program: the file does not start with an MZ header"},
    {"no PE signature", "plain", [](Bytes& stub) { stub[HeaderOffsets(stub).pe] = 'X'; },
     kOneResource, "not a Windows program: there is no PE signature where its MZ header points"},
    {"cut in its section table", "plain",
     [](Bytes& stub) { stub.resize(HeaderOffsets(stub).Section(1)); }, kOneResource,
     "the stub is cut short: its headers or resources reach past its end"},
    {"cut in its sections", "plain", [](Bytes& stub) { stub.resize(stub.size() / 2); },
     kOneResource, "the stub is cut short: its headers or resources reach past its end"},
    {"an optional header of another kind", "plain",
     [](Bytes& stub) { stub[HeaderOffsets(stub).optional] = 0x07; }, kOneResource,
     "not a Windows program of 32 or 64 bits: its optional header is of an unknown kind"},
    {"more data directories than its optional header holds", "plain",
     [](Bytes& stub) { Put32(stub, HeaderOffsets(stub).directories - 4, 1000); }, kOneResource,
     "the stub's headers are inconsistent: its data directories do not fit in its optional "
     "header"},
    {"a file alignment above the section alignment", "plain",
     [](Bytes& stub) { Put32(stub, HeaderOffsets(stub).optional + 36, 0x2000); }, kOneResource,
     "the stub's headers are inconsistent: its alignments are not powers of two, the file's no "
     "larger than the sections'"},
    {"overlapping sections", "plain",
     [](Bytes& stub) {
       const HeaderOffsets offsets(stub);
       Put32(stub, offsets.Section(1) + 12, ReadU32(stub, offsets.Section(0) + 12));
     },
     kOneResource,
     "the stub's headers are inconsistent: its sections are not in the order of their "
     "addresses, or overlap"},
    {"no resource directory", "plain",
     [](Bytes& stub) { Put32(stub, HeaderOffsets(stub).Directory(2), 0); }, kOneResource,
     "the stub has no resource section (no section starts at its resource directory)"},
    {"a signature", "signed", [](Bytes&) {}, kOneResource,
     "the stub is signed: stamp the unsigned stub, then sign the installer"},
    {"a section behind the resources", "extra_section", [](Bytes&) {}, kOneResource,
     "the section .extra follows the resource section: only the base relocations (.reloc) can "
     "be moved behind the grown resources"},
    {"a section .reloc without the base-relocation directory", "reloc",
     [](Bytes& stub) { Put32(stub, HeaderOffsets(stub).Directory(5), 0); }, kOneResource,
     "the stub's headers are inconsistent: its base-relocation directory does not lie in its "
     "section .reloc"},
    {"data after its last section", "reloc",
     [](Bytes& stub) { stub.insert(stub.end(), 100, 0xAA); }, kOneResource,
     "the stub has 100 bytes after its last section: stamp the stub as the build leaves it"},
    {"a resource tree that leaves its section", "plain",
     [](Bytes& stub) { Put32(stub, ResourceSectionOffset(stub) + 20, 0xFFFFFFF0); }, kOneResource,
     "the stub's resource tree points outside its resource section"},
    {"a resource tree that loops", "reloc",
     [](Bytes& stub) { Put32(stub, ResourceSectionOffset(stub) + 20, 0x80000000); }, kOneResource,
     "the stub's resource tree is not three levels deep (type, name, language)"},
    {"a resource whose data lies elsewhere", "plain",
     [](Bytes& stub) {
       const TemporaryFile file(stub);
       Put32(stub, PeFile(file.Path()).Resources().front().dataEntryOffset, 0x1000);
     },
     kOneResource, "the stub's resource data lies outside its resource section"},
    {"the resource stamped already", "reloc",
     [](Bytes& stub) {
       stub = StampResources(stub, {{{"TXT", "contents", Text("old")}}});
     },
     kOneResource,
     "the stub already carries the resource TXT CONTENTS: stamp the stub without the pack's "
     "resources"},
    {"a resource of its own of that name",
     "plain",
     [](Bytes&) {},
     {{"MP3", "A", {}}, {"TXT", "NOTES", {}}},
     "the stub already carries the resource TXT NOTES: stamp the stub without the pack's "
     "resources"},
    {"two resources to add alike",
     "plain",
     [](Bytes&) {},
     {{"MP3", "A", {}}, {"MP3", "A", {}}},
     "two resources to add are both MP3 A"},
    {"a name that is not ASCII",
     "plain",
     [](Bytes&) {},
     {{"MP3", "B\xC3\x84R", {}}},
     "the resource name B\xC3\x84R is not ASCII"},
    {"sizes that outgrow 32 bits",
     "plain",
     [](Bytes& stub) { Put32(stub, HeaderOffsets(stub).optional + 8, 0xFFFFF000); },
     {{"MP3", "A", Filled(0x2000, 4)}},
     "the installer would outgrow the 4 GB that a Windows program's sizes can describe"},
};

class RefusedStub : public testing::TestWithParam<std::tuple<Architecture, Refusal>> {};

TEST_P(RefusedStub, IsRefusedWithItsReason) {
  const auto& [architecture, refusal] = GetParam();
  Bytes stub = Stub(architecture, refusal.stub);
  refusal.damage(stub);
  try {
    StampResources(stub, refusal.resources);
    ADD_FAILURE() << "stamped";
  } catch (const StampRefused& refused) {
    EXPECT_EQ(refused.what(), refusal.message);
  }
}

std::string RefusalName(const testing::TestParamInfo<RefusedStub::ParamType>& info) {
  std::string name =
      std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).title;
  std::ranges::replace_if(
      name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Stubs, RefusedStub,
                         testing::Combine(testing::ValuesIn(kArchitectures),
                                          testing::ValuesIn(kRefusals)),
                         RefusalName);

}  // namespace
