// Tests of the extraction run against real temporary folders, with the Linux services over a
// test pack and a window double that records what the run does, in one log with the services.
#include "extract/run.h"

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <optional>

#include "platform/failure.h"
#include "tests/unit/support/sandbox.h"
#include "tests/unit/support/test_system.h"

namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Log = std::vector<std::string>;

const char* NameOf(RunElement element) {
  switch (element) {
    case RunElement::ProgressBar1:
      return "ProgressBar1";
    case RunElement::lblCount:
      return "lblCount";
    case RunElement::lblINfo:
      return "lblINfo";
    case RunElement::lblEveryUser:
      return "lblEveryUser";
    case RunElement::lblFinished:
      return "lblFinished";
  }
  return "?";
}

// The window as the run sees it. The bar keeps its position within 0 and its maximum, as the
// real control does; its maximum starts at the control's default of 100.
class RecordingView : public ExtractionView {
 public:
  explicit RecordingView(Log& log) : log_(log) {}

  void SetBarMaximum(int maximum) override {
    log_.push_back("maximum " + std::to_string(maximum));
    maximum_ = maximum;
    position_ = std::min(position_, maximum_);
  }
  void SetBarPosition(int position) override {
    log_.push_back("position " + std::to_string(position));
    position_ = std::clamp(position, 0, maximum_);
  }
  int BarPosition() const override { return position_; }
  void SetCaption(RunElement label, const std::string& caption) override {
    log_.push_back(std::string(NameOf(label)) + " = " + caption);
    if (label == RunElement::lblCount) {
      counterTexts.push_back(caption);
    }
  }
  void SetVisible(RunElement element, bool visible) override {
    log_.push_back((visible ? "show "s : "hide "s) + NameOf(element));
  }
  void ProcessMessages() override {
    log_.push_back("pump");
    if (onPump) {
      onPump();
    }
  }

  std::vector<std::string> counterTexts;
  std::function<void()> onPump;

 private:
  Log& log_;
  int maximum_ = 100;
  int position_ = 0;
};

// The Linux services over the test's pack, logging writes, deletions and pauses.
class RecordingSystem : public TestSystem {
 public:
  RecordingSystem(Log& log, ResourcesAsGiven resources)
      : TestSystem(std::move(resources)), log_(log) {
    onSleep = [this](unsigned milliseconds) {
      log_.push_back("pause " + std::to_string(milliseconds));
    };
  }
  RecordingSystem(Log& log, std::vector<TestResource> resources,
                  const ChecksumOverrides& overrides = {})
      : RecordingSystem(log, ResourcesAsGiven{WithChecksumTable(std::move(resources), overrides)}) {
  }

  FileWriteResult WriteWholeFile(const std::string& path,
                                 std::span<const unsigned char> bytes) override {
    log_.push_back("write " + path);
    writtenFrom.push_back(bytes.data());
    return TestSystem::WriteWholeFile(path, bytes);
  }
  bool DeleteFile(const std::string& path) override {
    log_.push_back("delete " + path);
    return TestSystem::DeleteFile(path);
  }
  std::unique_ptr<PayloadResource> FindPayloadResource(const std::string& name,
                                                       const std::string& type) override {
    ++finds[type + " " + name];
    std::unique_ptr<PayloadResource> found = TestSystem::FindPayloadResource(name, type);
    if (!found) {
      return found;
    }
    return std::make_unique<LeaveOutRecorder>(std::move(found), type + " " + name, *this);
  }

  std::vector<const unsigned char*> writtenFrom;
  // How often each resource was looked up, by type and name as asked for.
  std::map<std::string, int> finds;
  // Each time a resource was left out of memory: its type and name, and how many files had been
  // written by then.
  std::vector<std::string> leftOut;

 private:
  // A found resource that notes when it is left out.
  class LeaveOutRecorder : public PayloadResource {
   public:
    LeaveOutRecorder(std::unique_ptr<PayloadResource> resource, std::string name,
                     RecordingSystem& system)
        : resource_(std::move(resource)), name_(std::move(name)), system_(system) {}
    std::span<const unsigned char> Bytes() const override { return resource_->Bytes(); }
    void LeaveOut() const override {
      system_.leftOut.push_back(name_ + " after " + std::to_string(system_.writtenFrom.size()));
    }

   private:
    std::unique_ptr<PayloadResource> resource_;
    std::string name_;
    RecordingSystem& system_;
  };

 private:
  Log& log_;
};

// Bytes that are not text: every value, NUL included.
std::string Binary(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7 + seed) % 256);
  }
  return bytes;
}

const std::string kBell = "ID3\3\0\0"s + Binary(3000, 1);
const std::string kSkin = "PK\3\4"s + Binary(2000, 2);
const std::string kSkinLine = "{0a1b2c3d-0000-4e5f-8a9b-00112233aabb}.zip";

std::vector<TestResource> PackWith(std::string manifest) {
  return {{"TXT", "CONTENTS", std::move(manifest)},
          {"MP3", "BELL_RING", kBell},
          {"ZIP", "X0A1B2C3D00004E5F8A9B00112233AABB", kSkin},
          {"MP3", "CALM_TONE", ""}};
}

std::string FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "no failure";
}

class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    std::filesystem::create_directories(SkinsDir);
    std::filesystem::create_directories(SoundsDir);
  }

  void Run(TestSystem& system) { ExtractAll(view, system, SkinsDir, SoundsDir); }
  void PutListFiles() {
    WriteFileContents(SkinsDir + "/skinlist.html", "skins");
    WriteFileContents(SoundsDir + "/sounds.html", "sounds");
  }
  bool Exists(const std::string& path) { return std::filesystem::exists(path); }
  // The user's files before a run that must fail before its first write: the list files and an
  // older copy of the first sound.
  void PutUsersFiles() {
    PutListFiles();
    WriteFileContents(SoundsDir + "/Bell_Ring.mp3", "the user's good copy");
  }
  void ExpectUsersFilesUntouched() {
    EXPECT_EQ(FileContents(SoundsDir + "/Bell_Ring.mp3"), "the user's good copy");
    EXPECT_FALSE(Exists(SoundsDir + "/calm_tone.mp3"));
    EXPECT_TRUE(Exists(SkinsDir + "/skinlist.html"));
    EXPECT_TRUE(Exists(SoundsDir + "/sounds.html"));
  }
  Log Finish() {
    return {"delete " + SkinsDir + "/skinlist.html",
            "delete " + SoundsDir + "/sounds.html",
            "lblINfo = Finished!",
            "show lblEveryUser",
            "hide ProgressBar1",
            "hide lblCount",
            "show lblFinished"};
  }

  TemporaryFolder folder;
  const std::string SkinsDir = folder.path() + "/Quorvel/skins";
  const std::string SoundsDir = folder.path() + "/Quorvel/sounds";
  Log log;
  RecordingView view{log};
};

TEST_F(RunTest, WritesPumpsPausesAndStepsInOrder) {
  RecordingSystem system(
      log, PackWith("Bell_Ring.mp3\r\n" + kSkinLine + "\r\nreadme\r\ncalm_tone.mp3\r\n"));
  Run(system);
  Log expected{"maximum 4",    "position 0", "write " + SoundsDir + "/Bell_Ring.mp3",
               "pump",         "pause 100",  "position 1",
               "lblCount = 1", "pump",       "write " + SkinsDir + "/" + kSkinLine,
               "pump",         "pause 100",  "position 2",
               "lblCount = 2", "pump",       "position 3",
               "lblCount = 3", "pump",       "write " + SoundsDir + "/calm_tone.mp3",
               "pump",         "pause 100",  "position 4",
               "lblCount = 4", "pump"};
  const Log finish = Finish();
  expected.insert(expected.end(), finish.begin(), finish.end());
  EXPECT_EQ(log, expected);
  EXPECT_EQ(view.BarPosition(), 4);
}

// The damage check, the free-space check and the write share one lookup per line; a line that
// the manifest holds twice is looked up for each.
TEST_F(RunTest, EachLinesResourceIsFoundOnce) {
  RecordingSystem system(
      log, PackWith("Bell_Ring.mp3\r\n" + kSkinLine + "\r\nreadme\r\nBell_Ring.mp3\r\n"));
  Run(system);
  EXPECT_EQ(system.finds, (std::map<std::string, int>{
                              {"CRC32 CHECKSUMS", 1},
                              {"TXT contents", 1},
                              {"MP3 Bell_Ring", 2},
                              {"ZIP X0a1b2c3d00004e5f8a9b00112233aabb", 1},
                          }));
}

// The pack is never in memory whole: each resource is left out once the damage check has read
// it, before the first write, and again once it is written.
TEST_F(RunTest, EachResourceIsLeftOutOnceCheckedAndOnceWritten) {
  RecordingSystem system(
      log, PackWith("Bell_Ring.mp3\r\n" + kSkinLine + "\r\nreadme\r\ncalm_tone.mp3\r\n"));
  Run(system);
  const std::string skin = "ZIP X0a1b2c3d00004e5f8a9b00112233aabb";
  EXPECT_EQ(system.leftOut,
            (std::vector<std::string>{"MP3 Bell_Ring after 0", skin + " after 0",
                                      "MP3 calm_tone after 0", "MP3 Bell_Ring after 1",
                                      skin + " after 2", "MP3 calm_tone after 3"}));
}

TEST_F(RunTest, FilesHoldTheResourcesBytesWrittenStraightFromThePack) {
  const std::string upperSkinLine = "{0A1B2C3D-0000-4E5F-8A9B-00112233AABB}.zip";
  RecordingSystem system(log, PackWith("Bell_Ring.mp3\r\n" + kSkinLine + "\r\n" + upperSkinLine +
                                       "\r\nCALM_TONE.mp3"));
  Run(system);
  EXPECT_EQ(FileContents(SoundsDir + "/Bell_Ring.mp3"), kBell);
  EXPECT_EQ(FileContents(SkinsDir + "/" + kSkinLine), kSkin);
  EXPECT_EQ(FileContents(SkinsDir + "/" + upperSkinLine), kSkin);
  EXPECT_EQ(FileContents(SoundsDir + "/CALM_TONE.mp3"), "");
  const unsigned char* bell = system.FindPayloadResource("BELL_RING", "MP3")->Bytes().data();
  const unsigned char* skin =
      system.FindPayloadResource("X0A1B2C3D00004E5F8A9B00112233AABB", "ZIP")->Bytes().data();
  ASSERT_EQ(system.writtenFrom.size(), 4u);
  EXPECT_EQ(system.writtenFrom[0], bell);
  EXPECT_EQ(system.writtenFrom[1], skin);
  EXPECT_EQ(system.writtenFrom[2], skin);
}

TEST_F(RunTest, ExistingLongerFileIsTruncated) {
  WriteFileContents(SoundsDir + "/Bell_Ring.mp3", std::string(10000, 'x'));
  RecordingSystem system(log, PackWith("Bell_Ring.mp3\r\n"));
  Run(system);
  EXPECT_EQ(FileContents(SoundsDir + "/Bell_Ring.mp3"), kBell);
}

class RunWithoutLinesTest : public RunTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(RunWithoutLinesTest, DeletesTheListFilesAndFinishes) {
  PutListFiles();
  RecordingSystem system(log, PackWith(GetParam()));
  Run(system);
  Log expected{"maximum 0", "position 0"};
  const Log finish = Finish();
  expected.insert(expected.end(), finish.begin(), finish.end());
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(Exists(SkinsDir + "/skinlist.html"));
  EXPECT_FALSE(Exists(SoundsDir + "/sounds.html"));
  EXPECT_FALSE(Exists(SoundsDir + "/Bell_Ring.mp3"));
}

INSTANTIATE_TEST_SUITE_P(Manifests, RunWithoutLinesTest,
                         ::testing::Values(""s, "\0Bell_Ring.mp3\r\n"s),
                         [](const auto& info) { return info.index == 0 ? "Empty" : "NulFirst"; });

TEST_F(RunTest, OtherLinesAreCountedWithoutWriteOrPause) {
  RecordingSystem system(
      log, PackWith("Bell_Ring.MP3\r\nBell_Ring.mp3 \r\n\r\nreadme\r\nBell.mp3\\ring\r\n"));
  Run(system);
  Log expected{"maximum 5", "position 0"};
  for (const char* step : {"1", "2", "3", "4", "5"}) {
    expected.insert(expected.end(), {"position "s + step, "lblCount = "s + step, "pump"});
  }
  const Log finish = Finish();
  expected.insert(expected.end(), finish.begin(), finish.end());
  EXPECT_EQ(log, expected);
  EXPECT_THAT(system.sleeps, IsEmpty());
  EXPECT_TRUE(std::filesystem::is_empty(SoundsDir));
}

// Progress is what the bar holds: something that moves the bar during a pump moves the counter.
TEST_F(RunTest, CounterShowsTheBarsPosition) {
  RecordingSystem system(log, PackWith("a\r\nb\r\nc\r\nd\r\n"));
  view.onPump = [this] {
    if (view.BarPosition() == 1) {
      view.SetBarPosition(3);
    }
  };
  Run(system);
  EXPECT_THAT(view.counterTexts, ElementsAre("1", "4", "4", "4"));
}

TEST_F(RunTest, MissingListFileIsNoFault) {
  WriteFileContents(SoundsDir + "/sounds.html", "sounds");
  RecordingSystem system(log, PackWith("Bell_Ring.mp3\r\n"));
  Run(system);
  EXPECT_FALSE(Exists(SoundsDir + "/sounds.html"));
  EXPECT_EQ(log.back(), "show lblFinished");
}

TEST_F(RunTest, MissingResourceStopsTheRunAfterTheLinesBefore) {
  PutListFiles();
  RecordingSystem system(
      log, PackWith("Bell_Ring.mp3\r\ncalm_tone.mp3\r\nLost_Chime.mp3\r\nBell_Ring.mp3\r\n"));
  EXPECT_EQ(FailureOf([&] { Run(system); }), "Resource Lost_Chime not found");
  EXPECT_EQ(log, (Log{"maximum 4", "position 0", "write " + SoundsDir + "/Bell_Ring.mp3", "pump",
                      "pause 100", "position 1", "lblCount = 1", "pump",
                      "write " + SoundsDir + "/calm_tone.mp3", "pump", "pause 100", "position 2",
                      "lblCount = 2", "pump"}));
  EXPECT_EQ(view.BarPosition(), 2);
  EXPECT_EQ(FileContents(SoundsDir + "/Bell_Ring.mp3"), kBell);
  EXPECT_TRUE(Exists(SoundsDir + "/calm_tone.mp3"));
  EXPECT_FALSE(Exists(SoundsDir + "/Lost_Chime.mp3"));
  EXPECT_TRUE(Exists(SkinsDir + "/skinlist.html"));
  EXPECT_TRUE(Exists(SoundsDir + "/sounds.html"));
}

TEST_F(RunTest, MissingManifestTouchesNothing) {
  PutListFiles();
  RecordingSystem system(log, {{"MP3", "BELL_RING", kBell}});
  EXPECT_EQ(FailureOf([&] { Run(system); }), "Resource contents not found");
  EXPECT_THAT(log, IsEmpty());
  EXPECT_TRUE(Exists(SoundsDir + "/sounds.html"));
}

// A regular file where the sounds folder should be: even root cannot create files below it.
TEST_F(RunTest, DestinationThatCannotBeCreatedNamesItsAbsolutePath) {
  std::filesystem::remove(SoundsDir);
  WriteFileContents(SoundsDir, "");
  RecordingSystem system(log, PackWith(kSkinLine + "\r\nBell_Ring.mp3\r\n"));
  ScopedWorkingFolder working(folder.path());
  const std::string cwd = std::filesystem::current_path();
  const std::string failure =
      FailureOf([&] { ExtractAll(view, system, "Quorvel/skins", "Quorvel/sounds"); });
  EXPECT_EQ(failure,
            "Cannot create file \"" + cwd + "/Quorvel/sounds/Bell_Ring.mp3\". Not a directory");
  EXPECT_EQ(log.back(), "write Quorvel/sounds/Bell_Ring.mp3");
  EXPECT_EQ(FileContents(SkinsDir + "/" + kSkinLine), kSkin);
}

// System texts as Windows gives them, with a final dot and line end.
class WindowsTextSystem : public RecordingSystem {
 public:
  WindowsTextSystem(Log& log, std::string text)
      : RecordingSystem(log, PackWith("Bell_Ring.mp3\r\n")), text_(std::move(text)) {}
  std::string ErrorText(int) override { return text_; }

 private:
  std::string text_;
};

struct TrimCase {
  const char* title;
  std::string systemText;
  std::string shown;
};

class RunErrorTextTest : public RunTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(RunErrorTextTest, LosesTrailingBlanksControlsAndDots) {
  std::filesystem::remove(SoundsDir);
  WindowsTextSystem system(log, GetParam().systemText);
  EXPECT_EQ(FailureOf([&] { Run(system); }),
            "Cannot create file \"" + SoundsDir + "/Bell_Ring.mp3\". " + GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RunErrorTextTest,
    ::testing::Values(TrimCase{"FinalDotAndLineEnd", "Access is denied.\r\n", "Access is denied"},
                      TrimCase{"InnerDotsKept", "Datei v.1.2 . \t\x7F.\r\n", "Datei v.1.2"},
                      TrimCase{"NothingToTrim", "\xC4nderung verweigert",
                               "\xC4nderung verweigert"}),
    [](const auto& info) { return std::string(info.param.title); });

// The failure and the bar's position, on the error output of a death test's child process.
void RunInChildWithFileSizeLimit(ExtractionView& view, const std::string& SkinsDir,
                                 const std::string& SoundsDir, Log& log) {
  LimitFileSize(1000);
  RecordingSystem system(log, PackWith("calm_tone.mp3\r\nBell_Ring.mp3\r\nreadme\r\n"));
  std::cerr << FailureOf([&] { ExtractAll(view, system, SkinsDir, SoundsDir); }) << "|"
            << view.BarPosition() << std::endl;
  _exit(0);
}

// The file-size limit stops the second file, of which the user has an older copy: the copy stays
// as it was, and no part of the new file is left anywhere.
TEST_F(RunTest, ShortWriteLeavesTheOlderFileAsItWas) {
  PutListFiles();
  WriteFileContents(SoundsDir + "/Bell_Ring.mp3", "the user's older copy");
  EXPECT_EXIT(RunInChildWithFileSizeLimit(view, SkinsDir, SoundsDir, log),
              ::testing::ExitedWithCode(0), "^Stream write error\\|1\n$");
  EXPECT_EQ(FileContents(SoundsDir + "/Bell_Ring.mp3"), "the user's older copy");
  EXPECT_THAT(NamesIn(SoundsDir), ElementsAre("Bell_Ring.mp3", "calm_tone.mp3", "sounds.html"));
}

// What a killed run left behind goes before anything is written; a damaged pack, which stops the
// run before it writes, leaves it too.
TEST_F(RunTest, LeftoverTemporaryFilesAreRemovedBeforeTheFirstWrite) {
  const std::string leftover = ".frostlark-00c0ffee.tmp";
  WriteFileContents(SkinsDir + "/" + leftover, "cut");
  WriteFileContents(SoundsDir + "/" + leftover, "cut");
  RecordingSystem damaged(log, PackWith("Bell_Ring.mp3\r\n"), {{"BELL_RING", 0u}});
  FailureOf([&] { Run(damaged); });
  EXPECT_TRUE(Exists(SoundsDir + "/" + leftover));
  RecordingSystem system(log, PackWith("Bell_Ring.mp3\r\n"));
  system.onSleep = [&](unsigned) {
    EXPECT_THAT(NamesIn(SkinsDir), IsEmpty());
    EXPECT_THAT(NamesIn(SoundsDir), ElementsAre("Bell_Ring.mp3"));
  };
  Run(system);
  EXPECT_EQ(system.sleeps.size(), 1u);
}

struct DamageCase {
  const char* title;
  std::string resourceName;  // upper case, as the pack tool records it
  std::optional<std::uint32_t> recorded;
  std::string namedInMessage;
};

class RunOfDamagedPackTest : public RunTest, public ::testing::WithParamInterface<DamageCase> {};

// The damaged resource is named by the last line, so a check made at its line would come too
// late for the files before it.
TEST_P(RunOfDamagedPackTest, FailsBeforeWritingOrDeletingAnything) {
  PutUsersFiles();
  RecordingSystem system(log, PackWith("Bell_Ring.mp3\r\ncalm_tone.mp3\r\n" + kSkinLine),
                         {{GetParam().resourceName, GetParam().recorded}});
  EXPECT_EQ(
      FailureOf([&] { Run(system); }),
      "The installer is damaged (" + GetParam().namedInMessage + "). Please obtain a new copy.");
  EXPECT_THAT(log, IsEmpty());
  EXPECT_EQ(view.BarPosition(), 0);
  ExpectUsersFilesUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Resources, RunOfDamagedPackTest,
    ::testing::Values(DamageCase{"Manifest", "CONTENTS", 0x12345678u, "contents"},
                      DamageCase{"LastEntry", "X0A1B2C3D00004E5F8A9B00112233AABB", 0u,
                                 "X0a1b2c3d00004e5f8a9b00112233aabb"},
                      DamageCase{"EmptyEntry", "CALM_TONE", 1u, "calm_tone"},
                      DamageCase{"NothingRecorded", "BELL_RING", std::nullopt, "Bell_Ring"}),
    [](const auto& info) { return std::string(info.param.title); });

// The check passes over a resource that the pack lacks, so the run still fails at its line; a
// damaged resource after it is found first, before anything is written.
TEST_F(RunTest, MissingResourceIsLeftToItsLineAndADamagedOneAfterItStillStopsTheRun) {
  RecordingSystem system(log, PackWith("Lost_Chime.mp3\r\nBell_Ring.mp3\r\n"), {{"BELL_RING", 0u}});
  EXPECT_EQ(FailureOf([&] { Run(system); }),
            "The installer is damaged (Bell_Ring). Please obtain a new copy.");
  EXPECT_THAT(log, IsEmpty());
}

// The pack's checksum resource as a test makes it: from the true table of a pack, or a table of
// its own.
struct ChecksumTableCase {
  const char* title;
  std::function<std::vector<TestResource>(std::vector<TestResource> pack)> resources;
};

// The true table with one byte of its bytes changed.
std::vector<TestResource> WithTableByteChanged(std::vector<TestResource> pack, std::size_t index) {
  std::vector<TestResource> resources = WithChecksumTable(std::move(pack));
  resources.back().bytes[index] ^= 0x01;
  return resources;
}

// A table of the pack's true checksums and, beside them, one of a sound that the pack lacks.
std::vector<TestResource> WithRecordOfMissingSound(std::vector<TestResource> pack) {
  std::vector<TestResource> resources = WithChecksumTable(std::move(pack));
  std::vector<RecordedChecksum> records = *DecodeChecksumTable(
      std::span(reinterpret_cast<const unsigned char*>(resources.back().bytes.data()),
                resources.back().bytes.size()));
  records.push_back({"MP3", "LOST_CHIME", 0x0BADF00Du});
  const std::vector<unsigned char> table = EncodeChecksumTable(records);
  resources.back().bytes.assign(table.begin(), table.end());
  return resources;
}

class RunWithDamagedChecksumTableTest : public RunTest,
                                        public ::testing::WithParamInterface<ChecksumTableCase> {};

// The table is read first of all, so its damage stops the run before the manifest is read and
// before anything is written.
TEST_P(RunWithDamagedChecksumTableTest, FailsNamingTheTableBeforeReadingTheManifest) {
  PutUsersFiles();
  RecordingSystem system(
      log, ResourcesAsGiven{GetParam().resources(PackWith("Bell_Ring.mp3\r\ncalm_tone.mp3\r\n"))});
  EXPECT_EQ(FailureOf([&] { Run(system); }),
            "The installer is damaged (CHECKSUMS). Please obtain a new copy.");
  EXPECT_THAT(log, IsEmpty());
  EXPECT_EQ(system.finds["TXT contents"], 0);
  EXPECT_EQ(view.BarPosition(), 0);
  ExpectUsersFilesUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RunWithDamagedChecksumTableTest,
    ::testing::Values(ChecksumTableCase{"Missing",
                                        [](std::vector<TestResource> pack) { return pack; }},
                      ChecksumTableCase{"UnderAnotherType",
                                        [](std::vector<TestResource> pack) {
                                          std::vector<TestResource> resources =
                                              WithChecksumTable(std::move(pack));
                                          resources.back().type = "TXT";
                                          return resources;
                                        }},
                      ChecksumTableCase{"Empty",
                                        [](std::vector<TestResource> pack) {
                                          pack.push_back({kChecksumsType, kChecksumsName, ""});
                                          return pack;
                                        }},
                      ChecksumTableCase{"CountChanged",
                                        [](std::vector<TestResource> pack) {
                                          return WithTableByteChanged(std::move(pack), 0);
                                        }},
                      ChecksumTableCase{"RecordedCrcChanged",
                                        [](std::vector<TestResource> pack) {
                                          // The first record's CRC: after the count, "TXT" and
                                          // "CONTENTS".
                                          return WithTableByteChanged(std::move(pack),
                                                                      4 + 4 + 3 + 4 + 8);
                                        }},
                      ChecksumTableCase{"LastByteChanged",
                                        [](std::vector<TestResource> pack) {
                                          std::vector<TestResource> resources =
                                              WithChecksumTable(std::move(pack));
                                          resources.back().bytes.back() ^= 0x80;
                                          return resources;
                                        }},
                      ChecksumTableCase{"CutByOneByte",
                                        [](std::vector<TestResource> pack) {
                                          std::vector<TestResource> resources =
                                              WithChecksumTable(std::move(pack));
                                          resources.back().bytes.pop_back();
                                          return resources;
                                        }}),
    [](const auto& info) { return std::string(info.param.title); });

// A table that records a sound that the pack lacks: its line is damage, found before the first
// write, and not the missing resource of a line that the pack never held.
TEST_F(RunTest, ResourceThatTheTableRecordsButThePackLacksIsDamage) {
  RecordingSystem system(
      log,
      ResourcesAsGiven{WithRecordOfMissingSound(PackWith("Bell_Ring.mp3\r\nLost_Chime.mp3\r\n"))});
  EXPECT_EQ(FailureOf([&] { Run(system); }),
            "The installer is damaged (Lost_Chime). Please obtain a new copy.");
  EXPECT_THAT(log, IsEmpty());
}

// Where a damaged record puts a resource's bytes: from an offset to the start or the end of the
// pack's stretch, with a size.
struct PlacementCase {
  const char* title;
  std::string resourceName;  // upper case, as the table records it
  enum { fromStart, fromEnd } anchor;
  std::ptrdiff_t offset;
  std::size_t size;
  std::string namedInMessage;
};

class RunOfMisplacedResourceTest : public RunTest,
                                   public ::testing::WithParamInterface<PlacementCase> {};

// The lookup finds the damage before anything reads the bytes, so no byte outside the program is
// read (the sanitizer build would stop at one), and the run fails before any write.
TEST_P(RunOfMisplacedResourceTest, IsDamageFoundBeforeAnythingIsWritten) {
  const PlacementCase& placement = GetParam();
  PutUsersFiles();
  RecordingSystem system(log, PackWith("Bell_Ring.mp3\r\ncalm_tone.mp3\r\n" + kSkinLine));
  const std::ptrdiff_t base = placement.anchor == PlacementCase::fromEnd
                                  ? static_cast<std::ptrdiff_t>(system.PackSize())
                                  : 0;
  system.MoveRecord(placement.resourceName, base + placement.offset, placement.size);
  EXPECT_EQ(
      FailureOf([&] { Run(system); }),
      "The installer is damaged (" + placement.namedInMessage + "). Please obtain a new copy.");
  EXPECT_THAT(log, IsEmpty());
  ExpectUsersFilesUntouched();
}

constexpr std::size_t kMostBytes = std::numeric_limits<std::size_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Records, RunOfMisplacedResourceTest,
    ::testing::Values(
        PlacementCase{"ManifestPastTheEnd", "CONTENTS", PlacementCase::fromEnd, -10, 11,
                      "contents"},
        PlacementCase{"ChecksumTableOneBytePastTheEnd", "CHECKSUMS", PlacementCase::fromEnd, -10,
                      11, "CHECKSUMS"},
        PlacementCase{"LastEntryOneBytePastTheEnd", "X0A1B2C3D00004E5F8A9B00112233AABB",
                      PlacementCase::fromEnd, -2004, 2005, "X0a1b2c3d00004e5f8a9b00112233aabb"},
        PlacementCase{"SizeThatWrapsTheAddressSpace", "BELL_RING", PlacementCase::fromStart, 100,
                      kMostBytes - 50, "Bell_Ring"},
        PlacementCase{"OneByteBeforeTheStart", "BELL_RING", PlacementCase::fromStart, -1, 2,
                      "Bell_Ring"},
        PlacementCase{"EmptyButPastTheEnd", "CALM_TONE", PlacementCase::fromEnd, 1, 0, "calm_tone"},
        PlacementCase{"FarAway", "CALM_TONE", PlacementCase::fromStart,
                      std::numeric_limits<std::ptrdiff_t>::min() / 2, 1, "calm_tone"}),
    [](const auto& info) { return std::string(info.param.title); });

// A resource's record whose name was changed in the file: the checksum table still names it, so
// its line's missing resource is damage, found before the first write. A line whose resource the
// pack never held still fails at its line, after the lines before it.
struct MissingCase {
  const char* title;
  std::string manifest;
  std::string renamedRecord;  // upper case; empty: none
  std::string failure;
  std::size_t linesWritten;
};

class RunWithMissingResourceTest : public RunTest,
                                   public ::testing::WithParamInterface<MissingCase> {};

TEST_P(RunWithMissingResourceTest, IsDamageOnlyWhenTheChecksumTableNamesIt) {
  const MissingCase& missing = GetParam();
  RecordingSystem system(log, PackWith(missing.manifest));
  if (!missing.renamedRecord.empty()) {
    system.RenameRecord(missing.renamedRecord, missing.renamedRecord + "X");
  }
  EXPECT_EQ(FailureOf([&] { Run(system); }), missing.failure);
  EXPECT_EQ(std::ranges::count_if(
                log, [](const std::string& step) { return step.starts_with("write "); }),
            static_cast<std::ptrdiff_t>(missing.linesWritten));
  EXPECT_EQ(FileContents(SoundsDir + "/Bell_Ring.mp3"),
            missing.linesWritten > 0 ? std::optional(kBell) : std::nullopt);
  if (missing.linesWritten == 0) {
    EXPECT_THAT(log, IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RunWithMissingResourceTest,
    ::testing::Values(
        MissingCase{"RenamedRecordOfTheLastLine", "Bell_Ring.mp3\r\n" + kSkinLine,
                    "X0A1B2C3D00004E5F8A9B00112233AABB",
                    "The installer is damaged (X0a1b2c3d00004e5f8a9b00112233aabb). Please obtain "
                    "a new copy.",
                    0},
        MissingCase{"RenamedRecordOfTheFirstLine", "Bell_Ring.mp3\r\ncalm_tone.mp3\r\n",
                    "BELL_RING", "The installer is damaged (Bell_Ring). Please obtain a new copy.",
                    0},
        MissingCase{"RenamedEmptyResource", "Bell_Ring.mp3\r\ncalm_tone.mp3\r\n", "CALM_TONE",
                    "The installer is damaged (calm_tone). Please obtain a new copy.", 0},
        MissingCase{"NeverInThePack", "Bell_Ring.mp3\r\nLost_Chime.mp3\r\n" + kSkinLine, "",
                    "Resource Lost_Chime not found", 1}),
    [](const auto& info) { return std::string(info.param.title); });

// kBell (3006 bytes) goes to the sounds folder, twice to one file; kSkin (2004 bytes) to the
// skins folder. Each new version is written beside the one it replaces, so the second write of
// the bell needs room for two bells at once.
struct SpaceCase {
  const char* title;
  std::uint64_t skinsFree;
  std::uint64_t soundsFree;
  bool oneVolume;
  std::uint64_t blockSize;
  std::size_t replacedBellSize;  // 0: no file to replace
  enum { none, skins, sounds } shortFolder;
  int missingKilobytes;
};

class RunFreeSpaceTest : public RunTest, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(RunFreeSpaceTest, RunsOnlyWhenTheFilesFit) {
  const SpaceCase& space = GetParam();
  PutListFiles();
  const std::string bellFile = SoundsDir + "/Bell_Ring.mp3";
  const std::string oldBell(space.replacedBellSize, 'o');
  if (space.replacedBellSize != 0) {
    WriteFileContents(bellFile, oldBell);
  }
  RecordingSystem system(log, PackWith("Bell_Ring.mp3\r\n" + kSkinLine + "\r\nBell_Ring.mp3"));
  system.folderSpaces[SkinsDir] = {space.skinsFree, "skins volume", space.blockSize};
  system.folderSpaces[SoundsDir] = {space.soundsFree, space.oneVolume ? "skins volume" : "other",
                                    space.blockSize};
  if (space.shortFolder == SpaceCase::none) {
    Run(system);
    EXPECT_EQ(FileContents(bellFile), kBell);
    EXPECT_EQ(log.back(), "show lblFinished");
    return;
  }
  const std::string folder = space.shortFolder == SpaceCase::skins ? SkinsDir : SoundsDir;
  EXPECT_EQ(FailureOf([&] { Run(system); }), "Not enough free disk space in \"" + folder +
                                                 "\": " + std::to_string(space.missingKilobytes) +
                                                 " KB more are needed");
  EXPECT_THAT(log, IsEmpty());
  EXPECT_EQ(view.BarPosition(), 0);
  EXPECT_EQ(FileContents(bellFile),
            space.replacedBellSize != 0 ? std::optional(oldBell) : std::nullopt);
  EXPECT_TRUE(Exists(SoundsDir + "/sounds.html"));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RunFreeSpaceTest,
    ::testing::Values(
        SpaceCase{"ExactlyEnough", 2004, 6012, false, 1, 0, SpaceCase::none, 0},
        SpaceCase{"OneByteShortIsOneKilobyte", 2004, 6011, false, 1, 0, SpaceCase::sounds, 1},
        SpaceCase{"SkinsFolderShort", 2003, 1 << 20, false, 1, 0, SpaceCase::skins, 1},
        SpaceCase{"KilobyteAndOneByteShortIsTwo", 2004, 6012 - 1025, false, 1, 0, SpaceCase::sounds,
                  2},
        SpaceCase{"ExactlyOneKilobyteShort", 2004, 6012 - 1024, false, 1, 0, SpaceCase::sounds, 1},
        SpaceCase{"ReplacedFileCounts", 2004, 5012, false, 1, 1000, SpaceCase::none, 0},
        SpaceCase{"ReplacedFileCountsOnce", 2004, 5011, false, 1, 1000, SpaceCase::sounds, 1},
        SpaceCase{"ReplacingALargerFileNeedsRoomForTheNewOne", 2004, 3006, false, 1, 5000,
                  SpaceCase::none, 0},
        SpaceCase{"ReplacingALargerFileWithoutRoomForTheNewOne", 2004, 3005, false, 1, 5000,
                  SpaceCase::sounds, 1},
        SpaceCase{"OneVolumeHoldsBoth", 8016, 8016, true, 1, 0, SpaceCase::none, 0},
        SpaceCase{"OneVolumeSumIsCompared", 8016 - 1025, 8016 - 1025, true, 1, 0, SpaceCase::skins,
                  2},
        SpaceCase{"WholeBlocks", 4096, 8192, false, 4096, 0, SpaceCase::none, 0},
        SpaceCase{"EnoughBytesTooFewBlocks", 4096, 6012, false, 4096, 0, SpaceCase::sounds, 3},
        SpaceCase{"ReplacedFileFreesWholeBlocks", 4096, 4096, false, 4096, 1, SpaceCase::none, 0}),
    [](const auto& info) { return std::string(info.param.title); });

// A folder whose space cannot be asked for is no fault of the check: the run goes on and fails
// where it cannot create the file.
TEST_F(RunTest, FolderWithoutAnswerIsLeftToTheWrite) {
  std::filesystem::remove(SoundsDir);
  RecordingSystem system(log, PackWith(kSkinLine + "\r\nBell_Ring.mp3\r\n"));
  ASSERT_FALSE(system.FreeSpace(SoundsDir));
  EXPECT_THAT(FailureOf([&] { Run(system); }),
              ::testing::StartsWith("Cannot create file \"" + SoundsDir + "/Bell_Ring.mp3\""));
  EXPECT_EQ(FileContents(SkinsDir + "/" + kSkinLine), kSkin);
}

// Both destination folders on a file system of 64 KB of its own, mounted over the Quorvel
// folder; skipped where this process may not mount one.
class RunOnSmallFileSystemTest : public RunTest {
 protected:
  void SetUp() override {
    if (mount("tmpfs", quorvel.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted = true;
    std::filesystem::create_directories(SkinsDir);
    std::filesystem::create_directories(SoundsDir);
  }
  void TearDown() override {
    if (mounted) {
      umount2(quorvel.c_str(), MNT_DETACH);
    }
  }

  std::uint64_t FreeBytes() {
    const struct statvfs space = Space();
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  }
  std::uint64_t BlockSize() { return Space().f_frsize; }
  struct statvfs Space() {
    struct statvfs space {};
    EXPECT_EQ(statvfs(SoundsDir.c_str(), &space), 0);
    return space;
  }

  const std::string quorvel = folder.path() + "/Quorvel";
  bool mounted = false;
};

TEST_F(RunOnSmallFileSystemTest, SoundLargerThanTheFreeSpaceStopsTheRunBeforeItsFirstWrite) {
  PutListFiles();
  const std::string largeSound = "ID3\3\0\0"s + Binary(100000, 3);
  RecordingSystem system(log, {{"TXT", "CONTENTS", kSkinLine + "\r\nLarge.mp3\r\n"},
                               {"ZIP", "X0A1B2C3D00004E5F8A9B00112233AABB", kSkin},
                               {"MP3", "LARGE", largeSound}});
  const std::uint64_t block = BlockSize();
  const std::uint64_t needed =
      (kSkin.size() + block - 1) / block * block + (largeSound.size() + block - 1) / block * block;
  const std::uint64_t freeBytes = FreeBytes();
  ASSERT_LT(freeBytes, needed);
  EXPECT_EQ(FailureOf([&] { Run(system); }),
            "Not enough free disk space in \"" + SkinsDir + "\": " +
                std::to_string((needed - freeBytes + 1023) / 1024) + " KB more are needed");
  EXPECT_THAT(log, IsEmpty());
  EXPECT_FALSE(Exists(SkinsDir + "/" + kSkinLine));
  EXPECT_TRUE(Exists(SoundsDir + "/sounds.html"));
}

TEST_F(RunOnSmallFileSystemTest, FilesThatFitAreWritten) {
  RecordingSystem system(log, PackWith(kSkinLine + "\r\nBell_Ring.mp3\r\n"));
  Run(system);
  EXPECT_EQ(FileContents(SoundsDir + "/Bell_Ring.mp3"), kBell);
  EXPECT_EQ(FileContents(SkinsDir + "/" + kSkinLine), kSkin);
}

struct FolderCase {
  const char* title;
  bool skins;
  bool sounds;
};

class RunWithoutFolderTest : public RunTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(RunWithoutFolderTest, FailsBeforeReadingTheManifest) {
  RecordingSystem system(log, PackWith("Bell_Ring.mp3\r\n"));
  const std::string failure = FailureOf([&] {
    ExtractAll(view, system, GetParam().skins ? SkinsDir : "", GetParam().sounds ? SoundsDir : "");
  });
  EXPECT_EQ(failure, "Cannot find the application data folder");
  EXPECT_THAT(log, IsEmpty());
  EXPECT_EQ(view.BarPosition(), 0);
}

INSTANTIATE_TEST_SUITE_P(EmptyPaths, RunWithoutFolderTest,
                         ::testing::Values(FolderCase{"NoSkinsDir", false, true},
                                           FolderCase{"NoSoundsDir", true, false},
                                           FolderCase{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.title); });

}  // namespace
