// Runs packtool on small packs: the manifest it generates, the resource script it writes (as
// windres compiles it) and the faults that it reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "pack/format.h"
#include "tests/packtool/fixture_packs.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

const std::string kLogo = FIXTURE_PACKS "/program_assets/logo.bmp";
const std::string kLogo2x = FIXTURE_PACKS "/program_assets/logo2x.bmp";
const std::string kIcon = FIXTURE_PACKS "/program_assets/MAINICON.ico";
// A BITMAP resource holds the image from its info header on, so the expected logo bytes start
// after the 14 bytes that open a .bmp file.
constexpr std::size_t kBmpFileHeaderSize = 14;
constexpr unsigned kLanguageGerman = 0x407;

// What one run of the tool leaves to check: exitCode is -1 when the command did not end by
// exiting, and errors holds what it wrote to standard error.
struct ToolRun {
  int exitCode;
  std::string errors;
};

struct CompiledResource {
  ExpectedResource resource;  // a numbered type or name reads "#<number>"
  unsigned language;
};

// Reads a little-endian 16-bit value: the bytes 07 04 give 0x407. The casts keep a byte of 0x80 or
// more from being sign-extended into the upper bits where char is signed. The caller sees to it
// that both bytes exist.
unsigned Word(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t DoubleWord(const std::string& bytes, std::size_t at) {
  return Word(bytes, at) | static_cast<std::uint32_t>(Word(bytes, at + 2)) << 16;
}

// A type or name in a .res file: 0xFFFF and a number, or a NUL-terminated UTF-16 string.
std::string ResourceId(const std::string& bytes, std::size_t& at) {
  // The offset is passed by reference and ends up just past the id, so that two calls in a row
  // read the type and then the name.
  std::string id;
  if (Word(bytes, at) == 0xFFFF) {
    // Steps over the marker and the number together, which puts the number at two bytes back: FF
    // FF 0E 00 gives "#14".
    at += 4;
    // Appended: GCC 12 at -O3 takes "#" + std::string for an overlapping copy (-Wrestrict).
    return id.append("#").append(std::to_string(Word(bytes, at - 2)));
  }
  for (; Word(bytes, at) != 0; at += 2) {
    // Keeps the low byte of each UTF-16 unit, which is enough for ASCII names.
    id += static_cast<char>(Word(bytes, at));
  }
  at += 2;
  return id;
}

// The resources of a .res file: each a header (sizes, type, name, ..., language, ...) and its
// data, both aligned to four bytes. The file starts with an empty entry of type 0.
std::vector<CompiledResource> ResFileResources(const std::string& bytes) {
  std::vector<CompiledResource> resources;
  // The bound makes sure that the two sizes at the start of an entry can be read.
  for (std::size_t start = 0; start + 8 <= bytes.size();) {
    const std::uint32_t dataSize = DoubleWord(bytes, start);
    const std::uint32_t headerSize = DoubleWord(bytes, start + 4);
    std::size_t at = start + 8;
    const std::string type = ResourceId(bytes, at);
    const std::string name = ResourceId(bytes, at);
    if (type != "#0") {
      // The language is counted from the header's end because the type and name before it vary in
      // length: behind it lie a version and the characteristics, four bytes each, and with its own
      // two bytes that makes 10.
      resources.push_back({{type, name, bytes.substr(start + headerSize, dataSize)},
                           Word(bytes, start + headerSize - 10)});
    }
    // Rounds up to the next multiple of four, where the next entry starts: a header of 32 bytes
    // with 5 bytes of data takes 40, not 37.
    start += (headerSize + dataSize + 3) / 4 * 4;
  }
  return resources;
}

// Makes one shell word of the argument, so that spaces, double quotes and backslashes in a path
// reach the program unchanged. The argument must hold no single quote, which would end the word
// early.
std::string Quoted(const std::string& argument) {
  return "'" + argument + "'";
}

// Gives each test a temporary folder of its own, which holds the tool's output folder, its
// captured errors and packs built on the spot, and which goes away with the test.
class PackToolTest : public testing::Test {
 protected:
  void SetUp() override {
    // A modifiable string, since mkdtemp writes the name it chose over the six X's.
    std::string pattern = fs::temp_directory_path() / "packtool_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    work_ = pattern;
    fs::create_directory(Output());
  }
  void TearDown() override { fs::remove_all(work_); }

  fs::path Output() const { return work_ / "out"; }
  // Just a path: SetUp does not create the folder, and the test of a missing pack relies on that.
  fs::path NewPack() const { return work_ / "pack"; }

  ToolRun Run(std::initializer_list<std::string> arguments) const {
    std::string command = Quoted(PACKTOOL);
    for (const std::string& argument : arguments) {
      command.append(" ").append(Quoted(argument));  // not " " + ...: see ResourceId
    }
    const fs::path errors = work_ / "errors";
    const int status = std::system((command + " 2>" + Quoted(errors)).c_str());
    // std::system returns a wait status, not an exit code, so an exit with 1 has to be unpacked
    // before it compares equal to 1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileBytes(errors)};
  }
  ToolRun RunLinux(const fs::path& pack, const std::string& logo = kLogo,
                   const std::string& logo2x = kLogo2x) const {
    return Run({"linux", pack, logo, logo2x, kIcon, Output()});
  }
  ToolRun RunWindows(const fs::path& pack, const std::string& logo = kLogo,
                     const std::string& logo2x = kLogo2x) const {
    return Run({"windows", pack, logo, logo2x, kIcon, Output()});
  }

  void ExpectScriptCompilesTo(const fs::path& packFolder, const std::string& pack);

  // The resources of the written script, as windres compiles it.
  std::vector<CompiledResource> CompiledScript() const {
    // The compiled file goes beside the output folder, not into it. The option -O res asks windres
    // for a .res file, the format that ResFileResources reads.
    const fs::path res = work_ / "pack.res";
    const std::string command =
        Quoted(WINDRES) + " -O res -i " + Quoted(Output() / "pack.rc") + " -o " + Quoted(res);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ResFileResources(FileBytes(res));
  }

  fs::path work_;
};

TEST_F(PackToolTest, GeneratesTheManifestSkinsFirstThenSoundsEachInUpperCaseOrder) {
  const ToolRun run = RunLinux(FixturePackFolder("sorting"));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(FileBytes(Output() / "contents"), kSortingManifest);
}

TEST_F(PackToolTest, WritesNoManifestWhenThePackHasItsOwn) {
  ASSERT_EQ(RunLinux(FixturePackFolder("own_manifest")).exitCode, 0);
  ASSERT_EQ(RunWindows(FixturePackFolder("own_manifest")).exitCode, 0);
  // Both runs share the output folder, so one check after them covers both platforms.
  EXPECT_FALSE(fs::exists(Output() / "contents"));
}

// Every resource under German (0x407) with a string name and type and the bytes of its file,
// the table of checksums that the tool wrote beside the script among them, the logos as BITMAPs
// (type 2) without their file header, and the icon group (type 14) MAINICON.
void PackToolTest::ExpectScriptCompilesTo(const fs::path& packFolder, const std::string& pack) {
  const ToolRun run = RunWindows(packFolder);
  // A fatal failure here leaves this helper, not the test that called it, so a loop over packs
  // still goes on to the next one.
  ASSERT_EQ(run.exitCode, 0) << run.errors;

  std::vector<ExpectedResource> expected = ExpectedPackResources(pack);
  expected.push_back({"#2", "LOGO", FileBytes(kLogo).substr(kBmpFileHeaderSize)});
  expected.push_back({"#2", "LOGO2X", FileBytes(kLogo2x).substr(kBmpFileHeaderSize)});
  // Can be read only after the run that writes it. This compares the embedded table with the
  // written file and does not recompute the checksums.
  expected.push_back({kChecksumsType, kChecksumsName, FileBytes(Output() / "checksums")});
  std::vector<ExpectedResource> compiled;
  bool hasIconGroup = false;
  for (const CompiledResource& resource : CompiledScript()) {
    EXPECT_EQ(resource.language, kLanguageGerman) << resource.resource.name;
    const std::string& type = resource.resource.type;
    hasIconGroup |= type == "#14" && resource.resource.name == "MAINICON";
    // The icon's resources stay out of the comparison, as the expected list has no entries for
    // them; the flag above checks that the group exists.
    if (type != "#14" && type != "#3") {  // the icon group and its images
      compiled.push_back(resource.resource);
    }
  }
  EXPECT_TRUE(hasIconGroup);
  // Sorting both sides makes the order of the script irrelevant, while a resource that is missing,
  // extra or doubled still shows up as a difference.
  std::sort(expected.begin(), expected.end());
  std::sort(compiled.begin(), compiled.end());
  EXPECT_EQ(compiled, expected);
}

TEST_F(PackToolTest, ScriptCompilesToThePacksResourcesUnderGerman) {
  if (std::string(WINDRES).empty()) {
    GTEST_SKIP() << "no windres";
  }
  for (const std::string pack : {"sorting", "own_manifest"}) {
    SCOPED_TRACE(pack);
    ExpectScriptCompilesTo(FixturePackFolder(pack), pack);
  }
}

TEST_F(PackToolTest, ScriptFindsFilesInAFolderNamedWithQuotesAndBackslashes) {
  if (std::string(WINDRES).empty()) {
    GTEST_SKIP() << "no windres";
  }
  const fs::path folder = work_ / "a \"quoted\" \\ folder";
  fs::copy(FixturePackFolder("sorting"), folder, fs::copy_options::recursive);
  ExpectScriptCompilesTo(folder, "sorting");
}

TEST_F(PackToolTest, FailsNamingEachBadFile) {
  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.path);
    // Clears the previous case's files, which would otherwise be reported in place of this one's.
    // The good sound added next leaves the bad file as the one thing to complain about.
    fs::remove_all(NewPack());
    PutInPack(NewPack() / "sounds/good.mp3", Make::file);
    PutInPack(NewPack() / bad.path, bad.make);
    for (const ToolRun& run : {RunLinux(NewPack()), RunWindows(NewPack())}) {
      EXPECT_EQ(run.exitCode, 1);
      // Matches the start alone, so the message may go on with details after the problem.
      EXPECT_THAT(run.errors,
                  StartsWith("packtool: " + (NewPack() / bad.path).string() + ": " + bad.problem));
    }
  }
}

TEST_F(PackToolTest, FailsNamingEachFileThatWindowsCannotCreate) {
  for (const BadFile& bad : kWindowsNames) {
    SCOPED_TRACE(bad.path);
    fs::remove_all(NewPack());
    PutInPack(NewPack() / "sounds/good.mp3", Make::file);
    PutInPack(NewPack() / bad.path, bad.make);
    // The Linux run must refuse these names too, although its own file system can hold them.
    for (const ToolRun& run : {RunLinux(NewPack()), RunWindows(NewPack())}) {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.errors,
                "packtool: " + (NewPack() / bad.path).string() + ": " + bad.problem + "\n");
    }
  }
}

// Names close to those above that Windows creates as they are.
const char* const kNearMisses[] = {
    "sounds/CONSOLE.mp3", "sounds/COM10.mp3", "sounds/Con_Tone.mp3", "sounds/LPT.mp3",
    "sounds/COM.mp3",     "sounds/xNUL.mp3",  "sounds/AUX_.mp3",     "sounds/a.b.mp3",
    "sounds/a..mp3",      "sounds/CON-1.mp3", "skins/NULL.zip",      "skins/{c-o-n}.zip",
};

TEST_F(PackToolTest, AcceptsNamesCloseToThoseThatWindowsCannotCreate) {
  for (const std::string path : kNearMisses) {
    SCOPED_TRACE(path);
    fs::remove_all(NewPack());
    PutInPack(NewPack() / path, Make::file);
    for (const std::string platform : {"linux", "windows"}) {
      // Without this, a manifest left by the previous run could pass for this one's. Removing a
      // file that does not exist is no error.
      fs::remove(Output() / "contents");
      const ToolRun run = Run({platform, NewPack(), kLogo, kLogo2x, kIcon, Output()});
      EXPECT_EQ(run.exitCode, 0) << platform << ": " << run.errors;
      // The manifest of a pack with one file is that file's name without its folder, ended by CR
      // LF: sounds/a..mp3 gives "a..mp3\r\n".
      EXPECT_EQ(FileBytes(Output() / "contents"), fs::path(path).filename().string() + "\r\n");
    }
  }
}

// The lookup could find only one of them.
TEST_F(PackToolTest, FailsNamingBothFilesThatGiveOneResourceName) {
  // The first pair differs in case alone, the second in the braces and the hyphen. The first needs
  // a temporary folder on a case-sensitive file system, where the two names are two files.
  const std::pair<const char*, const char*> kClashes[] = {
      {"sounds/Bell.mp3", "sounds/BELL.mp3"},
      {"skins/{ab-cd}.zip", "skins/abcd.zip"},
  };
  for (const auto& [first, second] : kClashes) {
    SCOPED_TRACE(first);
    fs::remove_all(NewPack());
    PutInPack(NewPack() / first, Make::file);
    PutInPack(NewPack() / second, Make::file);
    const ToolRun run = RunLinux(NewPack());
    EXPECT_EQ(run.exitCode, 1);
    // Searching for each path separately leaves open which of the two the message names first.
    EXPECT_THAT(run.errors, HasSubstr((NewPack() / first).string()));
    EXPECT_THAT(run.errors, HasSubstr((NewPack() / second).string()));
  }
}

TEST_F(PackToolTest, FailsNamingEitherLogoThatIsNoBmpFile) {
  const fs::path bad = work_ / "bad.bmp";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // tool runs.
  std::ofstream(bad) << "not a bitmap";
  const fs::path pack = FixturePackFolder("sorting");
  // The bad file takes the place of one logo at a time, on both platforms, while the other logo
  // stays valid.
  for (const ToolRun& run : {RunLinux(pack, bad, kLogo2x), RunLinux(pack, kLogo, bad),
                             RunWindows(pack, bad, kLogo2x), RunWindows(pack, kLogo, bad)}) {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.errors, StartsWith("packtool: " + bad.string() + ": is not a BMP file"));
  }
}

TEST_F(PackToolTest, FailsNamingAMissingPackFolder) {
  const ToolRun run = RunLinux(NewPack());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.errors, StartsWith("packtool: " + NewPack().string() + ": is not a pack folder"));
}

}  // namespace
