// Tests of the manifest: line splitting, reading the manifest resource and forming entries.
#include "extract/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/failure.h"
#include "tests/unit/support/test_system.h"

namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One row of the splitting table. The title becomes the test's name through the lambda at the end
// of the suite, so titles must be unique, non-empty and made of ASCII letters and digits. The text
// is a std::string and not a char pointer, so that a row can hold NUL bytes.
struct SplitCase {
  const char* title;
  std::string text;
  std::vector<std::string> lines;
};

class SplitManifestLinesTest : public ::testing::TestWithParam<SplitCase> {};

// Whole vectors are compared, so a lost empty line or an extra one at the end fails as surely as a
// wrong text.
TEST_P(SplitManifestLinesTest, GivesTheLinesInOrder) {
  EXPECT_EQ(SplitManifestLines(GetParam().text), GetParam().lines);
}

// CR LF is one line end, and a CR or LF outside such a pair is one too, so "a\r\r\nb\r\n" gives
// "a", "" and "b". A line end closes a line and opens none: "a\r" is one line. Rows with an
// embedded NUL need the s suffix, because a plain literal would be cut at its first NUL on
// conversion to std::string and the row would test less than it shows.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, SplitManifestLinesTest,
    ::testing::Values(SplitCase{"Empty", "", {}},
                      SplitCase{"CrLfAfterEveryLine", "a\r\nb\r\n", {"a", "b"}},
                      SplitCase{"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
                      SplitCase{"LoneCrAndLoneLf", "a\rb\nc", {"a", "b", "c"}},
                      SplitCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"CrCrIsTwoEnds", "a\r\rb", {"a", "", "b"}},
                      SplitCase{"CrCrLfIsTwoEnds", "a\r\r\nb\r\n", {"a", "", "b"}},
                      SplitCase{"LfLfIsTwoEnds", "a\n\n", {"a", ""}},
                      SplitCase{"OnlyALineEnd", "\r\n", {""}},
                      SplitCase{"FinalLoneCr", "a\r", {"a"}},
                      SplitCase{"NothingTrimmed", " a\t \r\n\tb ", {" a\t ", "\tb "}},
                      SplitCase{"NulEndsTheText", "a\r\nbc\0d\r\ne"s, {"a", "bc"}},
                      SplitCase{"NulAfterALineEnd", "a\r\n\0b\r\n"s, {"a"}},
                      SplitCase{"NulFirst", "\0a\r\n"s, {}},
                      SplitCase{"HighBytesKept", "\x83\x5C\xFF\r\n", {"\x83\x5C\xFF"}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(ReadManifestTest, SplitsTheContentsResourceFoundInAnyLetterCase) {
  TestSystem system({{"TXT", "CONTENTS", "Bell_Ring.mp3\r\nreadme\r\n"}});
  EXPECT_THAT(ReadManifest(system, *system.Checksums()), ElementsAre("Bell_Ring.mp3", "readme"));
}

// A manifest that is present but empty is no failure: it gives an empty list, unlike the missing
// one in the next test.
TEST(ReadManifestTest, EmptyResourceHasNoLines) {
  TestSystem system({{"TXT", "CONTENTS", ""}});
  EXPECT_THAT(ReadManifest(system, *system.Checksums()), IsEmpty());
}

// The fixture has the right name under the type "MP3", so a lookup that ignored the type would
// find it and the test would fail.
TEST(ReadManifestTest, MissingManifestNamesContents) {
  TestSystem system({{"MP3", "CONTENTS", "x"}});
  // A plain try block lets the message be checked as well as the type; an exception of another
  // type leaves the test and is reported by GoogleTest.
  try {
    ReadManifest(system, *system.Checksums());
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Resource contents not found");
  }
}

// Neither folder ends with a slash; the expected destinations below add the "/" themselves.
const std::string kSkins = "/data/Quorvel/skins";
const std::string kSounds = "/data/Quorvel/sounds";

// Makes each byte a character of its own, so a 0x5C byte is always a backslash.
bool NoLeadByte(unsigned char) {
  return false;
}

// Leaves the line as it is, so that expected destinations can be built from the line directly.
std::string Unchanged(const std::string& line) {
  return line;
}

const AnsiCodePage kSingleByte{NoLeadByte, Unchanged};

// The expected ResourceType and Destination have no column here, as the test body derives them
// from Kind and Line.
struct EntryCase {
  std::string Line;
  std::string Extension;
  std::string BaseName;
  EntryKind Kind;
  std::string ResourceName;
};

class DeriveEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DeriveEntryTest, FormsTheEntry) {
  const EntryCase& expected = GetParam();
  const ManifestEntry entry = DeriveEntry(expected.Line, kSkins, kSounds, kSingleByte);
  EXPECT_EQ(entry.Line, expected.Line);
  EXPECT_EQ(entry.Extension, expected.Extension);
  EXPECT_EQ(entry.BaseName, expected.BaseName);
  EXPECT_EQ(entry.Kind, expected.Kind);
  EXPECT_EQ(entry.ResourceName, expected.ResourceName);
  // The branch follows the expected kind, so an entry of the wrong kind is still held to the type
  // and destination that its row calls for.
  switch (expected.Kind) {
    case ekSound:
      EXPECT_EQ(entry.ResourceType, "MP3");
      EXPECT_EQ(entry.Destination, kSounds + "/" + expected.Line);
      break;
    case ekSkin:
      EXPECT_EQ(entry.ResourceType, "ZIP");
      EXPECT_EQ(entry.Destination, kSkins + "/" + expected.Line);
      break;
    case ekOther:
      EXPECT_EQ(entry.ResourceType, "");
      EXPECT_EQ(entry.Destination, "");
      break;
  }
}

// The extension starts at the last dot, unless a backslash or colon comes after it: "a.mp3:stream"
// has none, while the forward slash in "notes.d/readme" does not count and leaves ".d/readme".
// Extensions are matched exactly, so ".MP3" or a trailing space makes the entry ekOther, with an
// empty resource name.
INSTANTIATE_TEST_SUITE_P(
    Lines, DeriveEntryTest,
    ::testing::Values(
        EntryCase{"Bell_Ring.mp3", ".mp3", "Bell_Ring", ekSound, "Bell_Ring"},
        EntryCase{"BELL_RING.mp3", ".mp3", "BELL_RING", ekSound, "BELL_RING"},
        EntryCase{"{0a1b2c3d-0000-4e5f-8a9b-00112233aabb}.zip", ".zip",
                  "{0a1b2c3d-0000-4e5f-8a9b-00112233aabb}", ekSkin,
                  "X0a1b2c3d00004e5f8a9b00112233aabb"},
        EntryCase{"{0A1B2C3D-0000-4E5F-8A9B-00112233AABB}.zip", ".zip",
                  "{0A1B2C3D-0000-4E5F-8A9B-00112233AABB}", ekSkin,
                  "X0A1B2C3D00004E5F8A9B00112233AABB"},
        EntryCase{"Bell_Ring.MP3", ".MP3", "Bell_Ring", ekOther, ""},
        EntryCase{"Skin.Zip", ".Zip", "Skin", ekOther, ""},
        EntryCase{"Bell_Ring.mp3 ", ".mp3 ", "Bell_Ring", ekOther, ""},
        EntryCase{"readme", "", "readme", ekOther, ""}, EntryCase{"", "", "", ekOther, ""},
        EntryCase{"notes.d\\readme", "", "notes.d\\readme", ekOther, ""},
        EntryCase{"notes.d\\readme.mp3", ".mp3", "notes.d\\readme", ekSound, "notes.d\\readme"},
        EntryCase{"a.mp3:stream", "", "a.mp3:stream", ekOther, ""},
        EntryCase{"notes.d/readme", ".d/readme", "notes", ekOther, ""},
        EntryCase{"old.tar.zip", ".zip", "old.tar", ekSkin, "Xold.tar"},
        EntryCase{"Bell.", ".", "Bell", ekOther, ""}, EntryCase{".mp3", ".mp3", "", ekSound, ""},
        // Only a skin's name loses its braces and hyphens, and the added "X" stays.
        EntryCase{"{a-b}.mp3", ".mp3", "{a-b}", ekSound, "{a-b}"},
        EntryCase{"{-}x-{}.zip", ".zip", "{-}x-{}", ekSkin, "Xx"}));

// Shift-JIS: 0x81-0x9F and 0xE0-0xFC start a double-byte character.
bool ShiftJisLeadByte(unsigned char byte) {
  // Bytes 0xA0 to 0xDF lie between the two ranges and are characters by themselves.
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// "表" is 0x95 0x5C in Shift-JIS: its trail byte has the code of "\".
const std::string kHyouShiftJis = "\x95\x5C";
const std::string kHyouUtf8 = "\xE8\xA1\xA8";

// The one character that these tests convert, from Shift-JIS to UTF-8.
std::string HyouToUtf8(std::string line) {
  // The search resumes where the replacement begins. It cannot find the same place again, because
  // the UTF-8 bytes contain no 0x95, so the loop ends.
  for (std::size_t at = line.find(kHyouShiftJis); at != std::string::npos;
       at = line.find(kHyouShiftJis, at)) {
    line.replace(at, kHyouShiftJis.size(), kHyouUtf8);
  }
  return line;
}

const AnsiCodePage kShiftJis{ShiftJisLeadByte, HyouToUtf8};

// There is no column for the base name: the test requires base name and extension together to give
// back the line.
struct DoubleByteCase {
  const char* title;
  std::string Line;
  std::string Extension;
};

class DeriveEntryDoubleByteTest : public ::testing::TestWithParam<DoubleByteCase> {};

TEST_P(DeriveEntryDoubleByteTest, PassesOverTrailBytes) {
  const ManifestEntry entry = DeriveEntry(GetParam().Line, kSkins, kSounds, kShiftJis);
  EXPECT_EQ(entry.Extension, GetParam().Extension);
  EXPECT_EQ(entry.BaseName + entry.Extension, GetParam().Line);
}

// In "Ring.\x95\x5C" the 0x5C belongs to the character begun by 0x95, so it does not cut off the
// extension. A lead byte with nothing after it simply stays in the extension.
INSTANTIATE_TEST_SUITE_P(
    ShiftJis, DeriveEntryDoubleByteTest,
    ::testing::Values(DoubleByteCase{"TrailByteLikeBackslash", "Ring.\x95\x5C", ".\x95\x5C"},
                      DoubleByteCase{"TrailByteLikeBackslashBeforeMp3", "\x95\x5C.mp3", ".mp3"},
                      // 0x95 0x95 is one character, so the following 0x5C is a real "\";
                      // scanning backwards would take 0x95 for the lead byte of 0x5C.
                      DoubleByteCase{"BackslashAfterDoubleByte", "x.\x95\x95\x5Cy", ""},
                      DoubleByteCase{"LeadByteAtTheEnd", "x.\x95", ".\x95"}),
    [](const auto& info) { return std::string(info.param.title); });

// The counterpart of TrailByteLikeBackslash: with no lead bytes, the same 0x5C is a backslash
// after the dot. The code page decides, not the bytes alone.
TEST(DeriveEntryDoubleByteTest, WithoutLeadBytesTheSameLineHasNoExtension) {
  EXPECT_EQ(DeriveEntry("Ring.\x95\x5C", kSkins, kSounds, kSingleByte).Extension, "");
}

// The destination is a path, in the encoding of paths; the resource name stays in the manifest's
// code page, as the program's resources are looked up by it.
TEST(DeriveEntryDoubleByteTest, DestinationIsConvertedAndTheResourceNameIsNot) {
  // One sound and one skin, since their folders and resource names are formed differently.
  for (const std::string& line : {kHyouShiftJis + ".mp3", "{" + kHyouShiftJis + "}.zip"}) {
    SCOPED_TRACE(line);
    const ManifestEntry entry = DeriveEntry(line, kSkins, kSounds, kShiftJis);
    const bool sound = entry.Kind == ekSound;
    EXPECT_EQ(entry.Line, line);
    EXPECT_EQ(entry.Destination, (sound ? kSounds : kSkins) + "/" + HyouToUtf8(line));
    // The skin's name loses its braces and gains the "X", but the bytes 0x95 0x5C stay together
    // and unconverted.
    EXPECT_EQ(entry.ResourceName, sound ? kHyouShiftJis : "X" + kHyouShiftJis);
  }
}

}  // namespace
