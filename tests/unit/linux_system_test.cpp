// Tests of the Linux system services: resource lookup, files, folders, the data folder, paths
// for messages and the pause.
#include "platform/x11/system.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/unit/support/sandbox.h"

namespace {

const unsigned char kBell[] = {'I', 'D', '3', 3, 0, 0};
const unsigned char kSkin[] = {'P', 'K', 3, 4};
const unsigned char kLogo[] = {40, 0, 0, 0};
const unsigned char kUmlaut[] = {1};

const EmbeddedResource kTable[] = {
    {"MP3", "BELL_RING", 1031, kBell, sizeof kBell},
    {"ZIP", "X0A1B2C3D00004E5F8A9B00112233AABB", 1031, kSkin, sizeof kSkin},
    {"BITMAP", "LOGO", 1031, kLogo, sizeof kLogo},
    {"TXT", "\xC4RGER", 1031, kUmlaut, sizeof kUmlaut},
};

struct LookupCase {
  const char* name;
  const char* type;
  const unsigned char* found;  // null: not found
};

class LinuxSystemLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LinuxSystemLookupTest, FindsByNameAndTypeIgnoringAsciiCase) {
  LinuxSystem system(kTable);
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
  LinuxSystem system(kTable);
  const std::unique_ptr<PayloadResource> logo = system.FindBitmapResource("logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->Bytes().data(), kLogo);
  EXPECT_EQ(logo->Bytes().size(), sizeof kLogo);
  EXPECT_EQ(system.FindBitmapResource("BELL_RING"), nullptr);
}

class LinuxSystemFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return folder.path() + "/" + name; }
  FileWriteResult Write(const std::string& path, std::string_view bytes) {
    return system.WriteWholeFile(
        path, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  }

  TemporaryFolder folder;
  LinuxSystem system{{}};
};

TEST_F(LinuxSystemFileTest, WriteCreatesTheFileWithAllBytes) {
  const std::string bytes(300000, '\0');
  EXPECT_EQ(Write(PathOf("new.mp3"), bytes).outcome, FileWriteResult::written);
  EXPECT_EQ(FileContents(PathOf("new.mp3")), bytes);
}

TEST_F(LinuxSystemFileTest, WriteTruncatesALongerFile) {
  WriteFileContents(PathOf("old.zip"), std::string(5000, 'o'));
  EXPECT_EQ(Write(PathOf("old.zip"), "PK\3\4").outcome, FileWriteResult::written);
  EXPECT_EQ(FileContents(PathOf("old.zip")), "PK\3\4");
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

struct NotCreatedCase {
  const char* title;
  const char* path;  // below the temporary folder; "file" is a regular file there
  int errorCode;
};

class LinuxSystemNotCreatedTest : public LinuxSystemFileTest,
                                  public ::testing::WithParamInterface<NotCreatedCase> {};

TEST_P(LinuxSystemNotCreatedTest, ReportsTheSystemErrorCode) {
  WriteFileContents(PathOf("file"), "");
  const FileWriteResult result = Write(PathOf(GetParam().path), "x");
  EXPECT_EQ(result.outcome, FileWriteResult::notCreated);
  EXPECT_EQ(result.errorCode, GetParam().errorCode);
}

INSTANTIATE_TEST_SUITE_P(Paths, LinuxSystemNotCreatedTest,
                         ::testing::Values(NotCreatedCase{"MissingFolder", "none/a.mp3", ENOENT},
                                           NotCreatedCase{"FileForFolder", "file/a.mp3", ENOTDIR},
                                           NotCreatedCase{"Folder", ".", EISDIR}),
                         [](const auto& info) { return std::string(info.param.title); });

// In a death test's child process, so that the limit does not hold for the other tests.
void WriteInChildWithFileSizeLimit(LinuxSystem& system, const std::string& path) {
  LimitFileSize(1000);
  const std::string bytes(5000, 'b');
  const FileWriteResult result = system.WriteWholeFile(
      path, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  _exit(result.outcome == FileWriteResult::shortWrite ? 0 : 1);
}

TEST_F(LinuxSystemFileTest, WritePastTheFileSizeLimitIsShort) {
  const std::string path = PathOf("limited");
  EXPECT_EXIT(WriteInChildWithFileSizeLimit(system, path), ::testing::ExitedWithCode(0), "");
  // The bytes up to the limit went out; removing them is the caller's choice.
  EXPECT_EQ(FileContents(path), std::string(1000, 'b'));
}

// A write into a named pipe, many times the pipe's capacity, blocks until a reader thread takes
// the bytes; the reader sends the writing thread a session signal once the first bytes are there.
constexpr std::size_t kPipedBytes = 1 << 20;
constexpr std::size_t kChunk = 4096;  // what the reader takes at a time
int pipeReader = -1;
std::atomic<std::size_t> bytesTaken = 0;

// Ends the child as the program's own handler does, at once; exit code 0 when by then every byte
// of the write had gone into the pipe. The pipe is measured first, so what the reader takes
// meanwhile can only be counted twice; a read under way may have taken one chunk not yet counted.
// Cut short, the write would have put little more than the pipe's capacity into it.
void EndReportingWholeWrite(int) {
  int queued = 0;
  ioctl(pipeReader, FIONREAD, &queued);
  _exit(bytesTaken + static_cast<std::size_t>(queued) + kChunk >= kPipedBytes ? 0 : 1);
}

void TakeBytesSignallingOnce(pthread_t writer, int signalNumber) {
  char chunk[kChunk];
  bool signalled = false;
  ssize_t taken;
  while ((taken = read(pipeReader, chunk, sizeof chunk)) > 0) {
    bytesTaken += static_cast<std::size_t>(taken);
    if (!signalled) {
      pthread_kill(writer, signalNumber);
      signalled = true;
    }
  }
}

// In a death test's child process, which the signal ends.
void WritePipeSignalledMidway(LinuxSystem& system, const std::string& path, int signalNumber) {
  struct sigaction action {};
  action.sa_handler = EndReportingWholeWrite;
  sigaction(signalNumber, &action, nullptr);
  mkfifo(path.c_str(), 0600);
  // Opened for writing too, so that a read before the write waits instead of finding no writer.
  pipeReader = open(path.c_str(), O_RDWR);
  std::thread(TakeBytesSignallingOnce, pthread_self(), signalNumber).detach();
  const std::string bytes(kPipedBytes, 'w');
  system.WriteWholeFile(path, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  _exit(2);  // the signal was lost
}

class LinuxSystemSessionSignalTest : public LinuxSystemFileTest,
                                     public ::testing::WithParamInterface<int> {};

// The session's end that comes during a write takes effect once the file is whole.
TEST_P(LinuxSystemSessionSignalTest, ComesOnlyOnceTheWriteIsWhole) {
  EXPECT_EXIT(WritePipeSignalledMidway(system, PathOf("pipe"), GetParam()),
              ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, LinuxSystemSessionSignalTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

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
