// Tests of platform/frame_descriptions.cpp: the search of this test program's own .eh_frame,
// against libgcc's own search (_Unwind_Find_FDE, which libgcc_s exports) for the same addresses,
// and small sections that the search must refuse.
#include "platform/frame_descriptions.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern "C" const void* _Unwind_Find_FDE(void* pc, dwarf_eh_bases* bases);

namespace {

struct Span {
  const unsigned char* begin = nullptr;
  std::size_t size = 0;
};

struct OwnImage {
  Span frames;  // .eh_frame, up to the end of the segment that holds it
  Span code;    // the executable segment
};

// The frames' start from .eh_frame_hdr, whose eh_frame_ptr GCC's linkers write pc-relative in 4
// bytes (encoding 0x1b).
const unsigned char* FramesFromHeader(const unsigned char* header) {
  if (header[0] != 1 || header[1] != 0x1b)
    return nullptr;
  std::int32_t offset = 0;
  std::memcpy(&offset, header + 4, sizeof offset);
  return header + 4 + offset;
}

int ReadSegments(dl_phdr_info* info, std::size_t, void* data) {
  auto& image = *static_cast<OwnImage*>(data);
  const unsigned char* frames = nullptr;
  for (int index = 0; index < info->dlpi_phnum; ++index) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[index];
    if (segment.p_type == PT_GNU_EH_FRAME)
      frames = FramesFromHeader(
          reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr));
  }
  for (int index = 0; index < info->dlpi_phnum; ++index) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[index];
    const auto* start = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
    if (segment.p_type != PT_LOAD)
      continue;
    if ((segment.p_flags & PF_X) != 0)
      image.code = {start, segment.p_memsz};
    if (frames >= start && frames < start + segment.p_memsz)
      image.frames = {frames, static_cast<std::size_t>(start + segment.p_memsz - frames)};
  }
  return 1;  // the first object is the program itself
}

OwnImage ReadOwnImage() {
  OwnImage image;
  dl_iterate_phdr(ReadSegments, &image);
  return image;
}

// What libgcc finds, in a buffer that would show it writing past the three pointers that the
// mirrored layout holds.
struct LibgccFinding {
  const void* record;
  dwarf_eh_bases bases;
  bool wrote_past_bases;
};

LibgccFinding FindWithLibgcc(std::uintptr_t pc) {
  constexpr unsigned char kUntouched = 0xa5;
  struct {
    dwarf_eh_bases bases;
    unsigned char beyond[4 * sizeof(void*)];
  } buffer;
  std::memset(&buffer, kUntouched, sizeof buffer);
  const void* record = _Unwind_Find_FDE(reinterpret_cast<void*>(pc), &buffer.bases);
  bool wrote_past = false;
  for (unsigned char byte : buffer.beyond)
    wrote_past |= byte != kUntouched;
  return {record, buffer.bases, wrote_past};
}

// Compares the two searches at pc; true where a record covers it.
bool ExpectSameFinding(const OwnImage& image, std::uintptr_t pc) {
  const FrameDescription own = FindFrameDescription(image.frames.begin, image.frames.size, pc);
  const LibgccFinding libgcc = FindWithLibgcc(pc);
  EXPECT_EQ(own.record, libgcc.record) << "at pc " << std::hex << pc;
  if (libgcc.record != nullptr) {
    EXPECT_EQ(own.function, reinterpret_cast<std::uintptr_t>(libgcc.bases.func)) << std::hex << pc;
    // Neither base is set for this program's addresses, as crtbegin.o registers none on Windows.
    EXPECT_EQ(libgcc.bases.tbase, nullptr);
    EXPECT_EQ(libgcc.bases.dbase, nullptr);
    EXPECT_FALSE(libgcc.wrote_past_bases);
  }
  return own.record != nullptr;
}

[[gnu::noinline]] int Twice(int value) {
  return value * 2;
}

[[gnu::noinline]] std::string Joined(const std::string& first, const std::string& second) {
  return first + "/" + second;
}

TEST(FrameDescriptionsTest, FindsTheRecordsThatLibgccFindsForFunctionsOfTheProgram) {
  const OwnImage image = ReadOwnImage();
  ASSERT_NE(image.frames.begin, nullptr);
  const std::uintptr_t functions[] = {
      reinterpret_cast<std::uintptr_t>(&Twice),
      reinterpret_cast<std::uintptr_t>(&Joined),
      reinterpret_cast<std::uintptr_t>(&FindFrameDescription),
      reinterpret_cast<std::uintptr_t>(&ReadOwnImage),
      reinterpret_cast<std::uintptr_t>(&FindWithLibgcc),
  };
  for (std::uintptr_t function : functions) {
    EXPECT_TRUE(ExpectSameFinding(image, function)) << std::hex << function;
    for (std::uintptr_t offset : {1, 3, 8})
      ExpectSameFinding(image, function + offset);
  }
}

TEST(FrameDescriptionsTest, AgreesWithLibgccAcrossTheWholeCode) {
  const OwnImage image = ReadOwnImage();
  ASSERT_NE(image.code.begin, nullptr);
  // About forty thousand addresses through the code, in and between the functions' ranges.
  const std::size_t step = image.code.size / 40000 | 1;
  int found = 0;
  int missed = 0;
  for (std::size_t offset = 0; offset < image.code.size; offset += step) {
    const bool covered =
        ExpectSameFinding(image, reinterpret_cast<std::uintptr_t>(image.code.begin) + offset);
    ++(covered ? found : missed);
  }
  EXPECT_GT(found, 1000);
  EXPECT_GT(missed, 0);
}

TEST(FrameDescriptionsTest, FindsNothingOutsideTheCode) {
  const OwnImage image = ReadOwnImage();
  static const int kData = 0;
  for (std::uintptr_t pc :
       {std::uintptr_t{0}, std::uintptr_t{1}, reinterpret_cast<std::uintptr_t>(&kData),
        reinterpret_cast<std::uintptr_t>(image.frames.begin)}) {
    EXPECT_FALSE(ExpectSameFinding(image, pc)) << std::hex << pc;
  }
}

// A section of one common record and one description of the code at 0x1000 to 0x1010, its
// addresses unsigned in four bytes, and the zero length that ends a section.
std::vector<unsigned char> SmallSection() {
  return {
      16,   0,    0,   0,  // the common record's length
      0,    0,    0,   0,  // its id
      1,    'z',  'R', 0,    1,
      0x7c, 8,    1,   0x03,  // the augmentation's data: the encoding of the addresses
      0,    0,    0,          // padding
      16,   0,    0,   0,     // the description's length
      24,   0,    0,   0,     // the offset back to the common record
      0x00, 0x10, 0,   0,     // the start of the code
      0x10, 0,    0,   0,     // its length
      0,    0,    0,   0,     // no augmentation data, padding
      0,    0,    0,   0,     // the end of the section
  };
}

struct SectionCase {
  const char* name;
  std::function<void(std::vector<unsigned char>&)> change;
  std::uintptr_t pc;
  bool found;
};

const SectionCase kSectionCases[] = {
    {"the start", [](auto&) {}, 0x1000, true},
    {"the last byte", [](auto&) {}, 0x100f, true},
    {"past the end", [](auto&) {}, 0x1010, false},
    {"before the start", [](auto&) {}, 0xfff, false},
    {"signed addresses", [](auto& bytes) { bytes[16] = 0x0b; }, 0x1000, true},
    {"an unknown form", [](auto& bytes) { bytes[16] = 0x0c; }, 0x1000, false},
    {"an unknown base", [](auto& bytes) { bytes[16] = 0x33; }, 0x1000, false},
    {"an unknown augmentation", [](auto& bytes) { bytes[10] = 'X'; }, 0x1000, false},
    {"a description longer than the section", [](auto& bytes) { bytes[20] = 40; }, 0x1000, false},
    {"a 64-bit length", [](auto& bytes) { std::memset(&bytes[20], 0xff, 4); }, 0x1000, false},
    {"an offset before the section", [](auto& bytes) { bytes[24] = 28; }, 0x1000, false},
    {"an offset to no common record", [](auto& bytes) { bytes[24] = 20; }, 0x1000, false},
    {"a record shorter than its id", [](auto& bytes) { bytes[20] = 2; }, 0x1000, false},
    {"a section that ends first", [](auto& bytes) { bytes[20] = 0; }, 0x1000, false},
};

TEST(FrameDescriptionsTest, ReadsOnlyWellFormedSections) {
  for (const SectionCase& section_case : kSectionCases) {
    std::vector<unsigned char> bytes = SmallSection();
    section_case.change(bytes);
    const FrameDescription found =
        FindFrameDescription(bytes.data(), bytes.size(), section_case.pc);
    EXPECT_EQ(found.record, section_case.found ? bytes.data() + 20 : nullptr) << section_case.name;
    EXPECT_EQ(found.function, section_case.found ? 0x1000u : 0u) << section_case.name;
  }
}

}  // namespace
