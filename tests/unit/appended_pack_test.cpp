// Tests of the pack appended to the Linux program's file: a good one is found and used where it is
// mapped; a damaged trailer or index gives no pack, and a record that points outside the pack's
// bytes is misplaced.
#include "platform/posix/appended_pack.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "pack/format.h"
#include "platform/posix/system.h"
#include "tests/unit/support/sandbox.h"

namespace {

// Overwrites bytes that must already be there, lowest byte first, and leaves the string's length
// alone: 31 in four bytes becomes 1F 00 00 00. A width above 8 would shift a 64-bit value too far.
void PutLittleEndian(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t byte = 0; byte < width; ++byte) {
    bytes[at + byte] = static_cast<char>(value >> (8 * byte));
  }
}

std::string LittleEndian(std::uint64_t value, std::size_t width) {
  std::string bytes(width, '\0');
  PutLittleEndian(bytes, 0, value, width);
  return bytes;
}

// A program's file with a pack of two resources, written here by the layout's description rather
// than by the pack tool, so that a fault that both shared would show.
const std::string kProgram =
    "\x7f"
    "ELF and the rest of the program";
const std::string kSound = "ID3 a sound";
const std::string kManifest = "Bell_Ring.mp3\r\n";
constexpr std::size_t kPackOffset = kAppendedPackAlignment;
// Offsets in the records, and the trailer's index offset, count from the pack's start, not from
// the file's.
constexpr std::size_t kManifestOffset = 16;  // the sound's 11 bytes, padded to 16
// The manifest's 15 bytes end at 31, and the index follows them without padding.
constexpr std::size_t kIndexOffset = kManifestOffset + 15;

// One index entry: two 4-byte lengths, the 8-byte offset and size, then both texts without
// terminators, so 24 bytes come before the type.
std::string Record(const std::string& type, const std::string& name, std::uint64_t offset,
                   std::uint64_t size) {
  return LittleEndian(type.size(), 4) + LittleEndian(name.size(), 4) + LittleEndian(offset, 8) +
         LittleEndian(size, 8) + type + name;
}

// Must stay below kSound and kManifest, whose sizes it reads: these strings are initialised in the
// order of their definitions. The records take 36 and 35 bytes, 71 together.
const std::string kIndex = Record("MP3", "BELL_RING", 0, kSound.size()) +
                           Record("TXT", "CONTENTS", kManifestOffset, kManifest.size());
// Where the file holds the first record's offset and size, and the second record.
constexpr std::size_t kIndexAt = kPackOffset + kIndexOffset;
// The offset follows the two 4-byte lengths. Changed to 26, it makes the sound's 11 bytes end at
// 37, past the resources' end at 31.
constexpr std::size_t kFirstOffsetAt = kIndexAt + 8;
// As the sound starts at 0, a size of 32 already ends one byte past the resources.
constexpr std::size_t kFirstSizeAt = kIndexAt + 16;
// Skips the first record's fixed part, "MP3" and "BELL_RING". Four bytes further on lies the
// second name's length, 8; writing 9 there makes that name end one byte past the index.
constexpr std::size_t kSecondRecordAt = kIndexAt + kAppendedRecordSize + 3 + 9;

// Takes the numbers as given, so that the cases can write impossible ones.
std::string Trailer(std::uint64_t packOffset, std::uint64_t indexOffset, std::uint64_t indexSize) {
  return std::string(kAppendedPackMagic) + LittleEndian(packOffset, 8) +
         LittleEndian(indexOffset, 8) + LittleEndian(indexSize, 8);
}

// The index must end exactly where the trailer begins: the cases that make it one byte longer or
// shorter expect no pack.
std::string GoodFile() {
  std::string file = kProgram;
  file.resize(kPackOffset, '\0');
  file += kSound;
  file.resize(kPackOffset + kManifestOffset, '\0');
  file += kManifest + kIndex;
  return file + Trailer(kPackOffset, kIndexOffset, kIndex.size());
}

// The trailer is found from the file's end, so a changed length moves it. The file must hold at
// least a trailer, or the unsigned subtraction wraps.
std::size_t TrailerAt(const std::string& file) {
  return file.size() - kAppendedTrailerSize;
}

// With noPack a lookup gives null, as for a resource that does not exist; with misplaced the index
// is accepted, and only looking up the bad record throws.
enum class Outcome { found, noPack, misplaced };

struct DamageCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* title;
  std::function<void(std::string&)> damage;
  Outcome sound;  // what the lookup of the sound gives
};

class AppendedPackTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(AppendedPackTest, LookupOfTheSound) {
  TemporaryFolder folder;
  const std::string path = folder.path() + "/installer";
  std::string file = GoodFile();
  // The damage is done in memory before the file is written, so the mapping sees only the finished
  // bytes.
  GetParam().damage(file);
  WriteFileContents(path, file);

  LinuxSystem system({}, {}, AppendedPack::Map(path.c_str()));
  switch (GetParam().sound) {
    case Outcome::found: {
      // Lookups take the name first and the type second, the reverse of Record, and match in any
      // letter case.
      const std::unique_ptr<PayloadResource> sound = system.FindPayloadResource("Bell_Ring", "mp3");
      ASSERT_NE(sound, nullptr);
      EXPECT_EQ(std::string(sound->Bytes().begin(), sound->Bytes().end()), kSound);
      const std::unique_ptr<PayloadResource> manifest =
          system.FindPayloadResource("contents", "TXT");
      ASSERT_NE(manifest, nullptr);
      EXPECT_EQ(std::string(manifest->Bytes().begin(), manifest->Bytes().end()), kManifest);
      // Both in the one mapping, as the file lays them out: nothing copied them apart.
      EXPECT_EQ(manifest->Bytes().data() - sound->Bytes().data(),
                static_cast<std::ptrdiff_t>(kManifestOffset));
      // The name alone is not enough: the type must match as well.
      EXPECT_EQ(system.FindPayloadResource("BELL_RING", "ZIP"), nullptr);
      break;
    }
    case Outcome::noPack:
      EXPECT_EQ(system.FindPayloadResource("BELL_RING", "MP3"), nullptr);
      EXPECT_EQ(system.FindPayloadResource("CONTENTS", "TXT"), nullptr);
      break;
    case Outcome::misplaced:
      EXPECT_THROW(system.FindPayloadResource("BELL_RING", "MP3"), MisplacedResource);
      // The other record is still good.
      EXPECT_NE(system.FindPayloadResource("CONTENTS", "TXT"), nullptr);
      break;
  }
}

// Added to another number it wraps: an offset of kMax plus the sound's 11 bytes gives 10, which a
// check of the plain sum would take for a good end.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Replaces the trailer by one of the same length, so the file's size and the index stay as they
// were.
void SetTrailer(std::string& file, std::uint64_t packOffset, std::uint64_t indexOffset,
                std::uint64_t indexSize) {
  file.replace(TrailerAt(file), kAppendedTrailerSize, Trailer(packOffset, indexOffset, indexSize));
}

INSTANTIATE_TEST_SUITE_P(
    Files, AppendedPackTest,
    ::testing::Values(
        DamageCase{"good", [](std::string&) {}, Outcome::found},
        // A pack that starts inside a page is mapped from that page's start.
        DamageCase{"pack_inside_a_page",
                   [](std::string& file) {
                     // Moves the pack 100 bytes towards the front. Its inner offsets still hold,
                     // since they count from the pack's start; only the trailer's pack offset has
                     // to follow.
                     file.erase(kPackOffset - 100, 100);
                     SetTrailer(file, kPackOffset - 100, kIndexOffset, kIndex.size());
                   },
                   Outcome::found},
        DamageCase{"program_alone", [](std::string& file) { file = kProgram; }, Outcome::noPack},
        DamageCase{"empty_file", [](std::string& file) { file.clear(); }, Outcome::noPack},
        DamageCase{"trailer_alone", [](std::string& file) { file = Trailer(0, 0, 0).substr(1); },
                   Outcome::noPack},
        DamageCase{"magic_changed", [](std::string& file) { file[TrailerAt(file)] ^= 1; },
                   Outcome::noPack},
        DamageCase{"file_cut_short", [](std::string& file) { file.pop_back(); }, Outcome::noPack},
        DamageCase{"pack_offset_past_the_file",
                   [](std::string& file) { SetTrailer(file, file.size(), 0, 0); }, Outcome::noPack},
        DamageCase{"pack_offset_at_the_top",
                   [](std::string& file) { SetTrailer(file, kMax, kIndexOffset, kIndex.size()); },
                   Outcome::noPack},
        DamageCase{"index_offset_past_the_pack",
                   [](std::string& file) { SetTrailer(file, kPackOffset, kMax, kIndex.size()); },
                   Outcome::noPack},
        DamageCase{"index_longer_than_the_file",
                   [](std::string& file) {
                     // 72 bytes from offset 31 would take in the trailer's first byte.
                     SetTrailer(file, kPackOffset, kIndexOffset, kIndex.size() + 1);
                   },
                   Outcome::noPack},
        DamageCase{"index_ending_before_the_trailer",
                   [](std::string& file) {
                     // 70 bytes leave one byte between the index and the trailer.
                     SetTrailer(file, kPackOffset, kIndexOffset, kIndex.size() - 1);
                   },
                   Outcome::noPack},
        DamageCase{"index_size_wrapping",
                   [](std::string& file) { SetTrailer(file, kPackOffset, kIndexOffset, kMax); },
                   Outcome::noPack},
        // The index starts one byte later: its first record is cut and read out of step.
        DamageCase{"index_out_of_step",
                   [](std::string& file) {
                     // The size shrinks with the later start, so the index still ends at the
                     // trailer and only reading the records can fail: the first type length is now
                     // read from 00 00 00 09, which is 0x09000000.
                     SetTrailer(file, kPackOffset, kIndexOffset + 1, kIndex.size() - 1);
                   },
                   Outcome::noPack},
        DamageCase{"record_cut_short",
                   [](std::string& file) {
                     // The last 10 bytes of the index also end at the trailer, but are fewer than
                     // the 24 that a record needs before its texts.
                     SetTrailer(file, kPackOffset, kIndexOffset + kIndex.size() - 10, 10);
                   },
                   Outcome::noPack},
        DamageCase{"type_length_past_the_index",
                   [](std::string& file) { PutLittleEndian(file, kIndexAt, 0xFFFFFFFF, 4); },
                   Outcome::noPack},
        DamageCase{"name_length_past_the_index",
                   [](std::string& file) { PutLittleEndian(file, kIndexAt + 4, 0xFFFFFFFF, 4); },
                   Outcome::noPack},
        DamageCase{"second_name_one_byte_too_long",
                   [](std::string& file) { PutLittleEndian(file, kSecondRecordAt + 4, 9, 4); },
                   Outcome::noPack},
        DamageCase{
            "size_past_the_resources",
            [](std::string& file) { PutLittleEndian(file, kFirstSizeAt, kIndexOffset + 1, 8); },
            Outcome::misplaced},
        DamageCase{"size_at_the_top",
                   [](std::string& file) { PutLittleEndian(file, kFirstSizeAt, kMax, 8); },
                   Outcome::misplaced},
        DamageCase{
            "offset_into_the_index",
            [](std::string& file) { PutLittleEndian(file, kFirstOffsetAt, kIndexOffset - 5, 8); },
            Outcome::misplaced},
        DamageCase{"offset_at_the_top",
                   [](std::string& file) { PutLittleEndian(file, kFirstOffsetAt, kMax, 8); },
                   Outcome::misplaced}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.title; });

// A record with an empty name reads as one; the last record may end the index exactly.
TEST(AppendedIndexTest, ReadsRecordsThatFillTheIndex) {
  // The offsets and sizes come back as written: the reader gets only the index and cannot compare
  // them with a pack.
  const std::string index = Record("ZIP", "", 7, 3) + Record("MP3", "A", 0, 0);
  const std::optional<std::vector<AppendedRecord>> records =
      ReadAppendedIndex({reinterpret_cast<const unsigned char*>(index.data()), index.size()});
  ASSERT_TRUE(records);
  EXPECT_EQ(*records, (std::vector<AppendedRecord>{{"ZIP", "", 7, 3}, {"MP3", "A", 0, 0}}));
}

TEST(AppendedPackMapTest, AFileThatIsNoneCarriesNoPack) {
  TemporaryFolder folder;
  EXPECT_TRUE(AppendedPack::Map((folder.path() + "/missing").c_str()).Records().empty());
  // The folder itself exists but is no regular file; like the missing path, it gives an empty pack
  // and no exception.
  EXPECT_TRUE(AppendedPack::Map(folder.path().c_str()).Records().empty());
}

// The resident kilobytes of the mapping that holds the address, as /proc/self/smaps gives them.
std::size_t ResidentKilobytesAround(const void* address) {
  std::ifstream maps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  // Carries the answer from a mapping's address line to the Rss line that follows it.
  bool inside = false;
  for (std::string line; std::getline(maps, line);) {
    std::uintptr_t start = 0, end = 0;
    // Only an address line yields both numbers. A field such as "AnonHugePages:" may start with a
    // hexadecimal letter, but has no dash after it, so it gives one at most.
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &start, &end) == 2) {
      // The end address is the first byte after the mapping.
      inside = start <= at && at < end;
    } else if (std::size_t kilobytes = 0;
               inside && std::sscanf(line.c_str(), "Rss: %zu kB", &kilobytes) == 1) {
      return kilobytes;
    }
  }
  return 0;
}

// A resource that was read and then left out goes from the program's memory, and reads the same
// afterwards, as does its neighbour on the page that they share.
TEST(AppendedPackMapTest, ResourceLeftOutLeavesMemoryAndReadsTheSameAgain) {
  std::string large(std::size_t{1} << 20, '\0');
  for (std::size_t at = 0; at < large.size(); ++at) {
    // The product alone repeats every 256 bytes; the quotient adds one for each 4096, so the 256
    // blocks of that size all differ and a mixed-up page would show.
    large[at] = static_cast<char>(at * 7 + at / 4096);
  }
  const std::string index = Record("ZIP", "LARGE", 0, large.size()) +
                            Record("TXT", "CONTENTS", large.size(), kManifest.size());
  std::string file = kProgram;
  file.resize(kPackOffset, '\0');
  // The manifest follows the large resource without padding, so its offset is the large one's
  // size.
  file += large + kManifest + index +
          Trailer(kPackOffset, large.size() + kManifest.size(), index.size());
  TemporaryFolder folder;
  const std::string path = folder.path() + "/installer";
  WriteFileContents(path, file);

  LinuxSystem system({}, {}, AppendedPack::Map(path.c_str()));
  const std::unique_ptr<PayloadResource> resource = system.FindPayloadResource("LARGE", "ZIP");
  const std::unique_ptr<PayloadResource> manifest = system.FindPayloadResource("CONTENTS", "TXT");
  ASSERT_NE(resource, nullptr);
  ASSERT_NE(manifest, nullptr);
  const auto text = [](const PayloadResource& read) {
    return std::string(read.Bytes().begin(), read.Bytes().end());
  };
  // Comparing copies the whole resource, which brings its pages into memory; without this read the
  // count below could be low from the start.
  ASSERT_EQ(text(*resource), large);
  const std::size_t residentBefore = ResidentKilobytesAround(resource->Bytes().data());
  // The resource is 1024 kB, so 1000 leaves a little room. It also shows that the mapping was
  // found, as a failed search gives 0.
  EXPECT_GE(residentBefore, 1000u);

  resource->LeaveOut();
  // Measured before the resource is read again, since that read would bring its pages back.
  EXPECT_LT(ResidentKilobytesAround(resource->Bytes().data()), residentBefore - 1000);
  EXPECT_EQ(text(*manifest), kManifest);
  EXPECT_EQ(text(*resource), large);
}

}  // namespace
