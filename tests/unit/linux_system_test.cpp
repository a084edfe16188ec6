// Tests of the Linux system services: resource lookup, files, folders, the data folder, paths
// for messages and the pause.
#include "platform/posix/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "platform/resource_bounds.h"
#include "platform/temporary_file.h"
#include "tests/unit/support/sandbox.h"

namespace {

using ::testing::ElementsAre;

// The bytes of the test's resources, in one stretch as the program holds them.
const unsigned char kPackBytes[] = {'I', 'D', '3', 3, 0, 0, 'P', 'K', 3, 4, 40, 0, 0, 0, 1};
const unsigned char* const kBell = kPackBytes;
const unsigned char* const kSkin = kPackBytes + 6;
const unsigned char* const kLogo = kPackBytes + 10;
const unsigned char* const kUmlaut = kPackBytes + 14;

const EmbeddedResource kTable[] = {
    {"MP3", "BELL_RING", kBell, 6},
    {"ZIP", "X0A1B2C3D00004E5F8A9B00112233AABB", kSkin, 4},
    {"BITMAP", "LOGO", kLogo, 4},
    {"TXT", "\xC4RGER", kUmlaut, 1},
};

struct LookupCase {
  const char* name;
  const char* type;
  const unsigned char* found;  // null: not found
};

class LinuxSystemLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LinuxSystemLookupTest, FindsByNameAndTypeIgnoringAsciiCase) {
  LinuxSystem system(kTable, kPackBytes);
  const std::unique_ptr<PayloadResource> resource =
      system.FindPayloadResource(GetParam().name, GetParam().type);
  if (GetParam().found == nullptr) {
    EXPECT_EQ(resource, nullptr);
    return;
  }
  ASSERT_NE(resource, nullptr);
  // The bytes where they lie in the table, not a copy.
  EXPECT_EQ(resource->Bytes().data(), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LinuxSystemLookupTest,
    ::testing::Values(
        LookupCase{"BELL_RING", "MP3", kBell}, LookupCase{"Bell_Ring", "mp3", kBell},
        LookupCase{"bell_ring", "Mp3", kBell},
        LookupCase{"x0a1b2c3d00004e5f8a9b00112233aabb", "zip", kSkin},
        LookupCase{"X0A1B2C3D00004E5F8A9B00112233AABB", "ZIP", kSkin},
        LookupCase{"\xC4RGER", "TXT", kUmlaut}, LookupCase{"BELL_RING", "ZIP", nullptr},
        LookupCase{"BELL_RIN", "MP3", nullptr}, LookupCase{"BELL_RINGS", "MP3", nullptr},
        LookupCase{"Bell_Ring.mp3", "MP3", nullptr}, LookupCase{"LOGO", "TXT", nullptr},
        // Only ASCII letters fold: Latin-1 "ä" is not "Ä".
        LookupCase{"\xE4RGER", "TXT", nullptr}));

TEST(LinuxSystemLookupTest, BitmapIsFoundUnderItsOwnTypeOnly) {
  LinuxSystem system(kTable, kPackBytes);
  const std::unique_ptr<PayloadResource> logo = system.FindBitmapResource("logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->Bytes().data(), kLogo);
  EXPECT_EQ(logo->Bytes().size(), 4u);
  EXPECT_EQ(system.FindBitmapResource("BELL_RING"), nullptr);
}

// Records whose bytes reach past the stretch that holds the pack, as a damaged file gives them.
const EmbeddedResource kMisplacedTable[] = {
    {"MP3", "BELL_RING", kBell, sizeof kPackBytes + 1},
    {"BITMAP", "LOGO", kPackBytes + sizeof kPackBytes, 1},
};

TEST(LinuxSystemLookupTest, MisplacedResourceIsDamageAndAMisplacedPictureIsNone) {
  LinuxSystem system(kMisplacedTable, kPackBytes);
  EXPECT_THROW(system.FindPayloadResource("BELL_RING", "MP3"), MisplacedResource);
  EXPECT_THROW(system.FindPayloadResource("LOGO", "BITMAP"), MisplacedResource);
  EXPECT_EQ(system.FindBitmapResource("LOGO"), nullptr);
  EXPECT_EQ(system.FindPayloadResource("CALM_TONE", "MP3"), nullptr);
}

struct BoundsCase {
  const char* title;
  std::uintptr_t begin;
  std::size_t length;
  std::uintptr_t at;
  std::size_t size;
  bool within;
};

class LiesWithinTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(LiesWithinTest, HoldsOnlyForBytesInsideTheStretch) {
  const BoundsCase& bounds = GetParam();
  EXPECT_EQ(LiesWithin(bounds.begin, bounds.length, bounds.at, bounds.size), bounds.within);
}

constexpr std::uintptr_t kTop = std::numeric_limits<std::uintptr_t>::max();
constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Stretches, LiesWithinTest,
    ::testing::Values(BoundsCase{"Whole", 1000, 100, 1000, 100, true},
                      BoundsCase{"EmptyAtTheEnd", 1000, 100, 1100, 0, true},
                      BoundsCase{"OneBytePastTheEnd", 1000, 100, 1050, 51, false},
                      BoundsCase{"OneByteBeforeTheStart", 1000, 100, 999, 1, false},
                      BoundsCase{"StartsPastTheEnd", 1000, 100, 1101, 0, false},
                      BoundsCase{"SizeWrapsAround", 1000, 100, 1050, kMost - 1000, false},
                      BoundsCase{"StretchAtTheTop", kTop - 99, 100, kTop - 9, 10, true},
                      BoundsCase{"PastTheTopOfTheAddressSpace", kTop - 99, 100, kTop - 9, 11,
                                 false},
                      BoundsCase{"AddressWrappedBelowTheStretch", kTop - 99, 100, 5, 10, false}),
    [](const auto& info) { return std::string(info.param.title); });

class LinuxSystemFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return folder.path() + "/" + name; }
  FileWriteResult Write(const std::string& path, std::string_view bytes) {
    return system.WriteWholeFile(path, BytesOf(bytes));
  }
  static std::span<const unsigned char> BytesOf(std::string_view bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
  }
  std::vector<std::string> Names() const { return NamesIn(folder.path()); }

  TemporaryFolder folder;
  LinuxSystem system{{}};
};

TEST_F(LinuxSystemFileTest, WriteCreatesTheFileWithAllBytes) {
  const std::string bytes(300000, '\0');
  EXPECT_EQ(Write(PathOf("new.mp3"), bytes).outcome, FileWriteResult::written);
  EXPECT_EQ(FileContents(PathOf("new.mp3")), bytes);
  EXPECT_THAT(Names(), ElementsAre("new.mp3"));
}

TEST_F(LinuxSystemFileTest, WriteReplacesALongerFile) {
  WriteFileContents(PathOf("old.zip"), std::string(5000, 'o'));
  EXPECT_EQ(Write(PathOf("old.zip"), "PK\3\4").outcome, FileWriteResult::written);
  EXPECT_EQ(FileContents(PathOf("old.zip")), "PK\3\4");
  EXPECT_THAT(Names(), ElementsAre("old.zip"));
}

TEST_F(LinuxSystemFileTest, WriteOfNoBytesGivesAnEmptyFile) {
  WriteFileContents(PathOf("empty"), "old");
  EXPECT_EQ(Write(PathOf("empty"), "").outcome, FileWriteResult::written);
  EXPECT_EQ(FileContents(PathOf("empty")), "");
}

TEST_F(LinuxSystemFileTest, NewFileModeIsLeftToTheUmask) {
  const mode_t previous = umask(027);
  const FileWriteResult result = Write(PathOf("masked"), "x");
  umask(previous);
  ASSERT_EQ(result.outcome, FileWriteResult::written);
  struct stat status {};
  ASSERT_EQ(stat(PathOf("masked").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// What may stand at a destination besides a regular file. The write replaces it with a regular
// file and never opens it: a link's target stays as it was, and a named pipe or a socket, which
// would block or refuse the write, is simply replaced.
struct ReplacedCase {
  const char* title;
  std::function<void(const std::string& path, const std::string& outside)> make;
};

class LinuxSystemReplacedTest : public LinuxSystemFileTest,
                                public ::testing::WithParamInterface<ReplacedCase> {};

TEST_P(LinuxSystemReplacedTest, LeavesWhatItPointsToAlone) {
  TemporaryFolder elsewhere;
  const std::string outside = elsewhere.path() + "/precious";
  WriteFileContents(outside, "someone else's file");
  const std::string path = PathOf("a.mp3");
  GetParam().make(path, outside);
  EXPECT_EQ(Write(path, "ID3").outcome, FileWriteResult::written);
  struct stat status {};
  ASSERT_EQ(lstat(path.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(FileContents(path), "ID3");
  EXPECT_EQ(FileContents(outside), "someone else's file");
  EXPECT_THAT(Names(), ElementsAre("a.mp3"));
}

void MakeSocket(const std::string& path) {
  const int handle = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(handle);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, LinuxSystemReplacedTest,
    ::testing::Values(ReplacedCase{"LinkToAFileOutside",
                                   [](const std::string& path, const std::string& outside) {
                                     std::filesystem::create_symlink(outside, path);
                                   }},
                      ReplacedCase{"DanglingLink",
                                   [](const std::string& path, const std::string& outside) {
                                     std::filesystem::create_symlink(outside + ".missing", path);
                                   }},
                      ReplacedCase{"NamedPipe",
                                   [](const std::string& path, const std::string&) {
                                     ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                                   }},
                      ReplacedCase{"Socket", [](const std::string& path,
                                                const std::string&) { MakeSocket(path); }}),
    [](const auto& info) { return std::string(info.param.title); });

struct NotCreatedCase {
  const char* title;
  const char* path;  // below the temporary folder; "file" is a regular file, "folder" a folder
  int errorCode;
};

class LinuxSystemNotCreatedTest : public LinuxSystemFileTest,
                                  public ::testing::WithParamInterface<NotCreatedCase> {};

TEST_P(LinuxSystemNotCreatedTest, ReportsTheSystemErrorCode) {
  WriteFileContents(PathOf("file"), "");
  std::filesystem::create_directory(PathOf("folder"));
  WriteFileContents(PathOf("folder/note"), "the user's own");
  const FileWriteResult result = Write(PathOf(GetParam().path), "x");
  EXPECT_EQ(result.outcome, FileWriteResult::notCreated);
  EXPECT_EQ(result.errorCode, GetParam().errorCode);
  EXPECT_THAT(Names(), ElementsAre("file", "folder"));
  EXPECT_EQ(FileContents(PathOf("folder/note")), "the user's own");
}

INSTANTIATE_TEST_SUITE_P(Paths, LinuxSystemNotCreatedTest,
                         ::testing::Values(NotCreatedCase{"MissingFolder", "none/a.mp3", ENOENT},
                                           NotCreatedCase{"FileForFolder", "file/a.mp3", ENOTDIR},
                                           NotCreatedCase{"Folder", "folder", EISDIR}),
                         [](const auto& info) { return std::string(info.param.title); });

// A folder that could not be made below a read-only file system is missing for that reason.
// Needs the right to mount, which CI has as root; skipped elsewhere.
TEST_F(LinuxSystemFileTest, MissingFolderBelowAReadOnlyFileSystemSaysSo) {
  const std::string readOnly = PathOf("read-only");
  std::filesystem::create_directory(readOnly);
  if (mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  const FileWriteResult result = Write(readOnly + "/Quorvel/skins/a.zip", "PK");
  umount2(readOnly.c_str(), MNT_DETACH);
  EXPECT_EQ(result.outcome, FileWriteResult::notCreated);
  EXPECT_EQ(result.errorCode, EROFS);
}

// In a death test's child process, so that the limit does not hold for the other tests. The
// signal that the limit raises keeps its default action, which would end the child.
void WriteInChildWithFileSizeLimit(LinuxSystem& system, const std::string& path) {
  LimitFileSize(1000);
  const std::string bytes(5000, 'b');
  const FileWriteResult result = system.WriteWholeFile(
      path, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  _exit(result.outcome == FileWriteResult::shortWrite ? 0 : 1);
}

TEST_F(LinuxSystemFileTest, WritePastTheFileSizeLimitIsShortAndKeepsTheOldFile) {
  const std::string path = PathOf("limited.zip");
  WriteFileContents(path, "the old version");
  EXPECT_EXIT(WriteInChildWithFileSizeLimit(system, path), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(FileContents(path), "the old version");
  EXPECT_THAT(Names(), ElementsAre("limited.zip"));
}

// A signal that ends the program from a session or a terminal, sent while a file is being
// written, takes effect once the file is in place. The child writes large files one after the
// other; a thread of it sends the signal to the writing thread as soon as it sees a temporary
// file in the folder. The handler ends the child with exit code 0 when no temporary file is left
// and every file in the folder is whole: a signal taken mid-write finds the temporary file.
constexpr std::size_t kLargeWrite = 32 << 20;
std::string signalledFolder;

void EndReportingWholeFiles(int) {
  DIR* listing = opendir(signalledFolder.c_str());
  bool whole = listing != nullptr;
  while (const dirent* entry = whole ? readdir(listing) : nullptr) {
    struct stat status {};
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      whole = !IsTemporaryFileName(entry->d_name) &&
              fstatat(dirfd(listing), entry->d_name, &status, 0) == 0 &&
              static_cast<std::size_t>(status.st_size) == kLargeWrite;
    }
  }
  _exit(whole ? 0 : 1);
}

void SignalOnceATemporaryFileShows(pthread_t writer, int signalNumber) {
  for (;;) {
    for (const auto& entry : std::filesystem::directory_iterator(signalledFolder)) {
      if (IsTemporaryFileName(entry.path().filename().string())) {
        pthread_kill(writer, signalNumber);
        return;
      }
    }
  }
}

// In a death test's child process, which the signal ends.
void WriteSignalledMidway(LinuxSystem& system, const std::string& folder, int signalNumber) {
  signalledFolder = folder;
  struct sigaction action {};
  action.sa_handler = EndReportingWholeFiles;
  sigaction(signalNumber, &action, nullptr);
  std::thread(SignalOnceATemporaryFileShows, pthread_self(), signalNumber).detach();
  const std::string bytes(kLargeWrite, 'w');
  for (int file = 0; file < 8; ++file) {
    system.WriteWholeFile(folder + "/large-" + std::to_string(file) + ".zip",
                          {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  }
  _exit(2);  // the signal was lost
}

class LinuxSystemEndSignalTest : public LinuxSystemFileTest,
                                 public ::testing::WithParamInterface<int> {};

TEST_P(LinuxSystemEndSignalTest, ComesOnlyOnceTheFileIsInPlace) {
  EXPECT_EXIT(WriteSignalledMidway(system, folder.path(), GetParam()), ::testing::ExitedWithCode(0),
              "");
}

INSTANTIATE_TEST_SUITE_P(Signals, LinuxSystemEndSignalTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Only the names that the writes give their temporary files are taken for left-overs.
TEST_F(LinuxSystemFileTest, LeftoverTemporaryFilesAreRemovedAndNothingElse) {
  const std::vector<std::string> kept = {".frostlark-0123abcd.tmp.zip", ".frostlark-0123ABCD.tmp",
                                         "frostlark-0123abcd.tmp",      ".frostlark-123abcd.tmp",
                                         ".frostlark-0123abcdx.tmp",    "Bell_Ring.mp3"};
  for (const std::string& name : kept) {
    WriteFileContents(PathOf(name), "kept");
  }
  WriteFileContents(PathOf(".frostlark-0123abcd.tmp"), "left by a killed run");
  WriteFileContents(PathOf(".frostlark-ffffffff.tmp"), "");
  system.RemoveLeftoverTemporaryFiles(folder.path());
  std::vector<std::string> expected = kept;
  std::ranges::sort(expected);
  EXPECT_EQ(Names(), expected);
}

// What may stand under a temporary file's name when a run cleans up, and whether the clean-up
// removes it. A running write holds its file with an exclusive flock of its own open file; a
// killed run's hold ended with its descriptors. Only regular files are taken for left-overs.
struct LeftoverCase {
  const char* title;
  // Makes the left-over at the path; returns the descriptors that are kept open until the
  // clean-up is over.
  std::function<std::vector<int>(const std::string& path)> make;
  bool removed;
};

class LinuxSystemLeftoverTest : public LinuxSystemFileTest,
                                public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LinuxSystemLeftoverTest, IsRemovedOnlyWhenNoRunHoldsIt) {
  const std::string path = PathOf(".frostlark-0123abcd.tmp");
  const std::vector<int> open = GetParam().make(path);
  system.RemoveLeftoverTemporaryFiles(folder.path());
  for (const int file : open) {
    close(file);
  }
  if (GetParam().removed) {
    EXPECT_THAT(Names(), ElementsAre());
  } else {
    EXPECT_THAT(Names(), ElementsAre(".frostlark-0123abcd.tmp"));
  }
}

// A file with some bytes, opened anew; locked when asked.
int OpenWrittenFile(const std::string& path, int lock) {
  WriteFileContents(path, "being written");
  const int file = open(path.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_NE(file, -1) << std::strerror(errno);
  if (lock != 0) {
    EXPECT_EQ(flock(file, lock), 0) << std::strerror(errno);
  }
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Holders, LinuxSystemLeftoverTest,
    ::testing::Values(LeftoverCase{"HeldByNoOne",
                                   [](const std::string& path) {
                                     WriteFileContents(path, "left by a killed run");
                                     return std::vector<int>{};
                                   },
                                   true},
                      LeftoverCase{"OpenButNotLocked",
                                   [](const std::string& path) {
                                     return std::vector<int>{OpenWrittenFile(path, 0)};
                                   },
                                   true},
                      LeftoverCase{"LockedByADescriptorSinceClosed",
                                   [](const std::string& path) {
                                     close(OpenWrittenFile(path, LOCK_EX));
                                     return std::vector<int>{};
                                   },
                                   true},
                      LeftoverCase{"LockedByAnotherOpenFile",
                                   [](const std::string& path) {
                                     return std::vector<int>{OpenWrittenFile(path, LOCK_EX)};
                                   },
                                   false},
                      LeftoverCase{"HeldThroughASecondDescriptor",
                                   [](const std::string& path) {
                                     const int file = OpenWrittenFile(path, LOCK_EX);
                                     const int second = dup(file);
                                     close(file);
                                     return std::vector<int>{second};
                                   },
                                   false},
                      LeftoverCase{"NamedPipe",
                                   [](const std::string& path) {
                                     EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
                                     return std::vector<int>{};
                                   },
                                   false},
                      LeftoverCase{"Link",
                                   [](const std::string& path) {
                                     std::filesystem::create_symlink("elsewhere", path);
                                     return std::vector<int>{};
                                   },
                                   false}),
    [](const auto& info) { return std::string(info.param.title); });

// The hold of a run in another process keeps its file while that process lives; once it is
// killed, the next clean-up removes the file.
TEST_F(LinuxSystemFileTest, FileHeldByAnotherProcessStaysUntilThatProcessEnds) {
  const std::string path = PathOf(".frostlark-0123abcd.tmp");
  WriteFileContents(path, "being written");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_NE(holder, -1);
  if (holder == 0) {
    const int file = open(path.c_str(), O_RDWR);
    const bool held = file != -1 && flock(file, LOCK_EX) == 0;
    if (write(ready[1], held ? "1" : "0", 1) == 1) {
      pause();
    }
    _exit(0);
  }
  char held = '0';
  EXPECT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, '1');
  system.RemoveLeftoverTemporaryFiles(folder.path());
  EXPECT_THAT(Names(), ElementsAre(".frostlark-0123abcd.tmp"));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  system.RemoveLeftoverTemporaryFiles(folder.path());
  EXPECT_THAT(Names(), ElementsAre());
}

// Another run cleans up the folder over and over while this one writes, large files among small
// ones: a clean-up may even open a new temporary file in the instant before its writer locks it,
// yet every write puts its file in place and leaves nothing else behind.
TEST_F(LinuxSystemFileTest, WritesBesideTheCleanUpOfAnotherRunAllSucceed) {
  LinuxSystem otherRun{{}};
  std::atomic<bool> writing = true;
  std::thread cleanUp([&] {
    while (writing) {
      otherRun.RemoveLeftoverTemporaryFiles(folder.path());
    }
  });
  std::vector<std::string> contents;
  for (int file = 0; file < 10; ++file) {
    contents.emplace_back(file % 3 == 0 ? 4 << 20 : 1000 * file, static_cast<char>('a' + file));
  }
  std::vector<FileWriteResult> results;
  for (int round = 0; round < 10; ++round) {
    for (int file = 0; file < 10; ++file) {
      results.push_back(Write(PathOf("file-" + std::to_string(file)), contents[file]));
    }
  }
  writing = false;
  cleanUp.join();
  for (std::size_t write = 0; write < results.size(); ++write) {
    EXPECT_EQ(results[write].outcome, FileWriteResult::written)
        << "write " << write << ": " << std::strerror(results[write].errorCode);
  }
  std::vector<std::string> expected;
  for (int file = 0; file < 10; ++file) {
    expected.push_back("file-" + std::to_string(file));
    EXPECT_EQ(FileContents(PathOf(expected.back())), contents[file]) << expected.back();
  }
  EXPECT_EQ(Names(), expected);
}

TEST(TemporaryFileNameTest, IsHiddenAndNeitherASkinNorASound) {
  for (const std::uint32_t unique : {0u, 0x0123abcdu, 0xffffffffu}) {
    const std::string name = TemporaryFileName(unique);
    EXPECT_TRUE(name.starts_with('.')) << name;
    EXPECT_FALSE(name.ends_with(".zip") || name.ends_with(".mp3")) << name;
    EXPECT_TRUE(IsTemporaryFileName(name)) << name;
  }
  EXPECT_EQ(TemporaryFileName(0x0123abcd), ".frostlark-0123abcd.tmp");
}

TEST_F(LinuxSystemFileTest, DeleteRemovesAFileAndReportsWhetherItDid) {
  WriteFileContents(PathOf("sounds.html"), "list");
  EXPECT_TRUE(system.DeleteFile(PathOf("sounds.html")));
  EXPECT_FALSE(std::filesystem::exists(PathOf("sounds.html")));
  EXPECT_FALSE(system.DeleteFile(PathOf("sounds.html")));
}

TEST_F(LinuxSystemFileTest, CreateFolderMakesOneLevelOnly) {
  EXPECT_TRUE(system.CreateFolder(PathOf("Quorvel")));
  EXPECT_TRUE(std::filesystem::is_directory(PathOf("Quorvel")));
  EXPECT_FALSE(system.CreateFolder(PathOf("Quorvel")));
  EXPECT_FALSE(system.CreateFolder(PathOf("missing/skins")));
  EXPECT_FALSE(std::filesystem::exists(PathOf("missing")));
}

struct DataFolderCase {
  const char* title;
  std::optional<std::string> XDG_DATA_HOME;
  std::optional<std::string> HOME;
  std::optional<std::string> folder;
};

class LinuxSystemDataFolderTest : public ::testing::TestWithParam<DataFolderCase> {};

// "~" in a case stands for a fresh temporary folder, since the data folder is created where it is
// missing.
std::optional<std::string> InFolder(const std::optional<std::string>& path,
                                    const std::string& folder) {
  if (!path || !path->starts_with('~')) {
    return path;
  }
  return folder + path->substr(1);
}

TEST_P(LinuxSystemDataFolderTest, FollowsTheEnvironment) {
  TemporaryFolder folder;
  ScopedEnvironmentVariable dataHome("XDG_DATA_HOME",
                                     InFolder(GetParam().XDG_DATA_HOME, folder.path()));
  ScopedEnvironmentVariable home("HOME", InFolder(GetParam().HOME, folder.path()));
  LinuxSystem system{{}};
  const std::optional<std::string> expected = InFolder(GetParam().folder, folder.path());
  EXPECT_EQ(system.UserDataFolder(), expected);
  if (expected) {
    EXPECT_TRUE(std::filesystem::is_directory(*expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Environment, LinuxSystemDataFolderTest,
    ::testing::Values(
        DataFolderCase{"DataHome", "~/x/data", "~/home/u", "~/x/data"},
        DataFolderCase{"DataHomeExactlyAsGiven", "~/x/data/", "~/home/u", "~/x/data/"},
        DataFolderCase{"DataHomeUnset", std::nullopt, "~/home/u", "~/home/u/.local/share"},
        DataFolderCase{"DataHomeEmpty", "", "~/home/u", "~/home/u/.local/share"},
        DataFolderCase{"DataHomeRelative", "data", "~/home/u", "~/home/u/.local/share"},
        DataFolderCase{"HomeEmpty", std::nullopt, "", std::nullopt},
        DataFolderCase{"DataHomeWithoutHome", "~/x/data", "", "~/x/data"}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(LinuxSystemDataFolderTest, MissingDataFolderIsCreatedPrivate) {
  TemporaryFolder folder;
  ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", std::nullopt);
  ScopedEnvironmentVariable home("HOME", folder.path());
  LinuxSystem system{{}};
  ASSERT_EQ(system.UserDataFolder(), folder.path() + "/.local/share");
  for (const char* created : {"/.local", "/.local/share"}) {
    struct stat status {};
    ASSERT_EQ(stat((folder.path() + created).c_str(), &status), 0) << created;
    EXPECT_EQ(status.st_mode & 0777, 0700u) << created;
  }
}

TEST(LinuxSystemDataFolderTest, WithoutHomeTheAccountsHomeFolder) {
  ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", std::nullopt);
  ScopedEnvironmentVariable home("HOME", std::nullopt);
  const passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  LinuxSystem system{{}};
  EXPECT_EQ(system.UserDataFolder(), std::string(account->pw_dir) + "/.local/share");
}

TEST(LinuxSystemFullPathNameTest, JoinsRelativePathsToTheWorkingFolderUnresolved) {
  TemporaryFolder folder;
  std::filesystem::create_directory(folder.path() + "/real");
  std::filesystem::create_directory_symlink("real", folder.path() + "/link");
  ScopedWorkingFolder working(folder.path());
  const std::string cwd = std::filesystem::current_path();
  LinuxSystem system{{}};
  EXPECT_EQ(system.FullPathName("/a/b\\c.mp3"), "/a/b\\c.mp3");
  EXPECT_EQ(system.FullPathName("link/x.zip"), cwd + "/link/x.zip");
  EXPECT_EQ(system.FullPathName("./real/../x"), cwd + "/./real/../x");
}

TEST(LinuxSystemFullPathNameTest, RootWorkingFolderGivesOneSlash) {
  ScopedWorkingFolder working("/");
  LinuxSystem system{{}};
  EXPECT_EQ(system.FullPathName("x.mp3"), "/x.mp3");
}

void IgnoreAlarm(int) {}

// A signal that interrupts the pause does not cut it short. Only a lower bound is checked, which
// a slow machine cannot break.
TEST(LinuxSystemSleepTest, SleepsOnAfterASignal) {
  struct sigaction action {};
  action.sa_handler = IgnoreAlarm;
  struct sigaction previous {};
  sigaction(SIGALRM, &action, &previous);
  const itimerval alarm{{0, 0}, {0, 20000}};
  setitimer(ITIMER_REAL, &alarm, nullptr);
  LinuxSystem system{{}};
  const auto start = std::chrono::steady_clock::now();
  system.Sleep(200);
  const auto slept = std::chrono::steady_clock::now() - start;
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(slept, std::chrono::milliseconds(200));
}

}  // namespace
