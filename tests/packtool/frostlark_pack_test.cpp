// Runs frostlark-pack on small packs and stubs: the installer that it writes (read back as the
// program reads it), the same bytes every time, and each refusal with its message and no output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "pack/checksum_table.h"
#include "pack/format.h"
#include "platform/posix/appended_pack.h"
#include "tests/exe/pe_reader/pe_file.h"
#include "tests/packtool/fixture_packs.h"

namespace {

namespace fs = std::filesystem;
using testing::StartsWith;

// Not a whole program: the tool looks at a stub's first bytes only.
const std::string kLinuxStub = std::string("\x7f") + "ELF\x02\x01\x01 a stub of 29 bytes";

std::string Quoted(const std::string& argument) {
  return "'" + argument + "'";
}

struct ToolRun {
  int exitCode;
  std::string errors;
};

class FrostlarkPackTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "frostlark_pack_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    work_ = pattern;
    fs::create_directory(OutputFolder());
    WriteStub(kLinuxStub);
  }
  void TearDown() override { fs::remove_all(work_); }

  fs::path Stub() const { return work_ / "stub"; }
  fs::path OutputFolder() const { return work_ / "out"; }
  fs::path Output() const { return OutputFolder() / "installer"; }
  fs::path NewPack() const { return work_ / "pack"; }

  void WriteStub(const std::string& bytes) const {
    std::ofstream(Stub(), std::ios::binary) << bytes;
    fs::permissions(Stub(), fs::perms(0755));
  }

  ToolRun Run(const std::vector<std::string>& arguments) const {
    std::string command = Quoted(FROSTLARK_PACK);
    for (const std::string& argument : arguments) {
      command.append(" ").append(Quoted(argument));
    }
    const fs::path errors = work_ / "errors";
    const int status = std::system((command + " 2>" + Quoted(errors)).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileBytes(errors)};
  }
  ToolRun Stamp(const fs::path& pack, const fs::path& output) const {
    return Run({Stub(), pack, output});
  }
  ToolRun Stamp(const fs::path& pack) const { return Stamp(pack, Output()); }

  // The tool refused, with that message, and left nothing in the output's folder.
  void ExpectRefused(const ToolRun& run, const std::string& message) const {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "frostlark-pack: " + message + "\n");
    EXPECT_TRUE(fs::is_empty(OutputFolder()));
  }

  fs::path work_;
};

std::vector<ExpectedResource> ResourcesOf(const AppendedPack& pack) {
  std::vector<ExpectedResource> resources;
  for (const AppendedRecord& record : pack.Records()) {
    const std::span<const unsigned char> bytes = pack.Bytes().subspan(record.offset, record.size);
    resources.push_back({record.type, record.name, std::string(bytes.begin(), bytes.end())});
  }
  std::sort(resources.begin(), resources.end());
  return resources;
}

std::uint32_t ZlibCrc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// The installer is the stub, then the pack: every resource of the pack folder with its bytes, and
// the table of their CRC-32, as the program's reader of the appended pack finds them.
TEST_F(FrostlarkPackTest, AppendsThePackAndItsChecksumsToALinuxStub) {
  for (const std::string pack : {"sorting", "own_manifest"}) {
    SCOPED_TRACE(pack);
    const ToolRun run = Stamp(FixturePackFolder(pack));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_THAT(FileBytes(Output()), StartsWith(kLinuxStub));
    EXPECT_EQ(fs::status(Output()).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

    const AppendedPack stamped = AppendedPack::Map(Output().c_str());
    std::vector<ExpectedResource> resources = ResourcesOf(stamped);
    const auto table = std::ranges::find_if(resources, [](const ExpectedResource& resource) {
      return resource.type == kChecksumsType && resource.name == kChecksumsName;
    });
    ASSERT_NE(table, resources.end());
    const std::optional<std::vector<RecordedChecksum>> checksums = DecodeChecksumTable(
        {reinterpret_cast<const unsigned char*>(table->bytes.data()), table->bytes.size()});
    resources.erase(table);
    EXPECT_EQ(resources, ExpectedPackResources(pack));

    ASSERT_TRUE(checksums);
    std::vector<RecordedChecksum> expected;
    for (const ExpectedResource& resource : resources) {
      expected.push_back({resource.type, resource.name, ZlibCrc(resource.bytes)});
    }
    std::vector<RecordedChecksum> recorded = *checksums;
    const auto byTypeAndName = [](const RecordedChecksum& a, const RecordedChecksum& b) {
      return std::tie(a.type, a.name) < std::tie(b.type, b.name);
    };
    std::ranges::sort(recorded, byTypeAndName);
    std::ranges::sort(expected, byTypeAndName);
    EXPECT_EQ(recorded, expected);
    // The generated manifest goes into the installer only.
    EXPECT_FALSE(fs::exists(FixturePackFolder("sorting") + "/contents"));
    EXPECT_EQ(std::distance(fs::directory_iterator(OutputFolder()), fs::directory_iterator()), 1);
  }
}

// A Windows stub gets the same resources in its resource section, under German, the stub's own
// kept.
TEST_F(FrostlarkPackTest, AddsThePackAndItsChecksumsToAWindowsStubsResources) {
  if (std::string(PE_STUBS).empty()) {
    GTEST_SKIP() << "no mingw-w64 tool chain for the test stubs";
  }
  const std::string stub = PE_STUBS "/plain.exe";
  const ToolRun run = Run({stub, FixturePackFolder("own_manifest"), Output()});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  std::vector<ExpectedResource> added;
  bool checksums = false;
  // The reader holds the bytes that its entries point into.
  const PeFile installer(Output());
  for (const ResourceEntry& resource : installer.Resources()) {
    if (resource.language != 1031 || !resource.type.text) {
      continue;
    }
    const ExpectedResource found{resource.type.ToString(), resource.name.ToString(),
                                 std::string(resource.bytes.begin(), resource.bytes.end())};
    if (found.type == kChecksumsType && found.name == kChecksumsName) {
      checksums = DecodeChecksumTable(resource.bytes).has_value();
    } else {
      added.push_back(found);
    }
  }
  std::sort(added.begin(), added.end());
  EXPECT_EQ(added, ExpectedPackResources("own_manifest"));
  EXPECT_TRUE(checksums);
  EXPECT_EQ(PeFile(stub).Resources().size() + added.size() + 1, installer.Resources().size());
}

TEST_F(FrostlarkPackTest, RefusesASignedWindowsStubSayingWhy) {
  if (std::string(PE_STUBS).empty()) {
    GTEST_SKIP() << "no mingw-w64 tool chain for the test stubs";
  }
  const std::string stub = PE_STUBS "/signed.exe";
  ExpectRefused(Run({stub, FixturePackFolder("sorting"), Output()}),
                stub + ": the stub is signed: stamp the unsigned stub, then sign the installer");
}

TEST_F(FrostlarkPackTest, GivesTheSameBytesEveryTime) {
  const fs::path other = OutputFolder() / "other";
  ASSERT_EQ(Stamp(FixturePackFolder("sorting")).exitCode, 0);
  ASSERT_EQ(Stamp(FixturePackFolder("sorting"), other).exitCode, 0);
  EXPECT_EQ(FileBytes(Output()), FileBytes(other));
}

TEST_F(FrostlarkPackTest, ReplacesAnOlderOutputAndALinkThere) {
  std::ofstream(Output()) << "an older installer";
  const fs::path target = work_ / "target";
  std::ofstream(target) << "not to be written through";
  const fs::path link = OutputFolder() / "link";
  fs::create_symlink(target, link);
  ASSERT_EQ(Stamp(FixturePackFolder("sorting")).exitCode, 0);
  ASSERT_EQ(Stamp(FixturePackFolder("sorting"), link).exitCode, 0);
  EXPECT_THAT(FileBytes(Output()), StartsWith(kLinuxStub));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(FileBytes(link), FileBytes(Output()));
  EXPECT_EQ(FileBytes(target), "not to be written through");
}

TEST_F(FrostlarkPackTest, RefusesEachBadFileOfThePack) {
  for (const std::span<const BadFile> table : {kBadFiles, kWindowsNames}) {
    for (const BadFile& bad : table) {
      SCOPED_TRACE(bad.path);
      fs::remove_all(NewPack());
      PutInPack(NewPack() / "sounds/good.mp3", Make::file);
      PutInPack(NewPack() / bad.path, bad.make);
      const ToolRun run = Stamp(NewPack());
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_THAT(run.errors, StartsWith("frostlark-pack: " + (NewPack() / bad.path).string() +
                                         ": " + bad.problem));
      EXPECT_TRUE(fs::is_empty(OutputFolder()));
    }
  }
}

TEST_F(FrostlarkPackTest, RefusesTwoFilesThatGiveOneResourceName) {
  PutInPack(NewPack() / "sounds/Bell.mp3", Make::file);
  PutInPack(NewPack() / "sounds/BELL.mp3", Make::file);
  ExpectRefused(Stamp(NewPack()), (NewPack() / "sounds/Bell.mp3").string() +
                                      ": gives the resource name \"BELL\", as " +
                                      (NewPack() / "sounds/BELL.mp3").string() + " does");
}

TEST_F(FrostlarkPackTest, RefusesAMissingPackFolder) {
  ExpectRefused(Stamp(NewPack()), NewPack().string() + ": is not a pack folder");
}

struct BadStub {
  const char* title;
  std::string bytes;
  const char* problem;
};

TEST_F(FrostlarkPackTest, RefusesAStubOfNoKindThatItKnows) {
  const BadStub kStubs[] = {
      {"empty", "", "is no stub: neither a Linux (ELF) nor a Windows (PE) program"},
      {"text", "#!/bin/sh\n", "is no stub: neither a Linux (ELF) nor a Windows (PE) program"},
      {"elf_cut",
       "\x7f"
       "EL",
       "is no stub: neither a Linux (ELF) nor a Windows (PE) program"},
  };
  for (const BadStub& stub : kStubs) {
    SCOPED_TRACE(stub.title);
    WriteStub(stub.bytes);
    ExpectRefused(Stamp(FixturePackFolder("sorting")), Stub().string() + ": " + stub.problem);
  }
}

TEST_F(FrostlarkPackTest, RefusesALinuxStubThatCarriesAPackAlready) {
  ASSERT_EQ(Stamp(FixturePackFolder("sorting")).exitCode, 0);
  fs::rename(Output(), Stub());
  ExpectRefused(Stamp(FixturePackFolder("own_manifest")),
                Stub().string() + ": carries a pack already; give the stub, which carries none");
}

TEST_F(FrostlarkPackTest, RefusesAStubThatCannotBeRead) {
  fs::remove(Stub());
  ExpectRefused(Stamp(FixturePackFolder("sorting")),
                Stub().string() + ": cannot be read (No such file or directory)");
}

TEST_F(FrostlarkPackTest, FailsNamingAnOutputThatCannotBeWritten) {
  const fs::path output = work_ / "no folder" / "installer";
  const ToolRun run = Stamp(FixturePackFolder("sorting"), output);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors, "frostlark-pack: " + output.string() +
                            ": cannot be written (No such file or "
                            "directory)\n");
}

TEST_F(FrostlarkPackTest, ShowsItsUsageWithoutThreeArguments) {
  const ToolRun run = Run({Stub(), FixturePackFolder("sorting")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_THAT(run.errors, StartsWith("usage: frostlark-pack STUB PACK_FOLDER OUTPUT\n"));
  EXPECT_TRUE(fs::is_empty(OutputFolder()));
}

}  // namespace
