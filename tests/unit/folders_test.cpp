// Tests of the destination folders: their paths below the data folder and the creation requests.
#include "extract/folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/unit/support/sandbox.h"
#include "tests/unit/support/test_system.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records every creation request and what became of it.
class FolderRecordingSystem : public TestSystem {
 public:
  // The base class handles the request first, because the log entry needs its outcome. The result
  // is passed on unchanged, so the code under test behaves as it would without the recording.
  bool CreateFolder(const std::string& path) override {
    const bool created = TestSystem::CreateFolder(path);
    requests.push_back(path + (created ? " created" : " failed"));
    return created;
  }

  // In order of request, so the tests can check that a parent is asked for before its children.
  std::vector<std::string> requests;
};

class PrepareFoldersTest : public ::testing::Test {
 protected:
  TemporaryFolder folder;
  // Members are built in the order of their declaration: the path needs the temporary folder, and
  // the variable below needs the path. Nothing here creates the folder itself, so a test that
  // wants it to exist makes it first.
  const std::string base = folder.path() + "/data";
  ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", base};
  FolderRecordingSystem system;
};

TEST_F(PrepareFoldersTest, CreatesHostFolderThenSkinsThenSounds) {
  std::filesystem::create_directory(base);
  const DestinationFolders folders = PrepareFolders(system);
  EXPECT_EQ(folders.SkinsDir, base + "/Quorvel/skins");
  EXPECT_EQ(folders.SoundsDir, base + "/Quorvel/sounds");
  EXPECT_THAT(system.requests,
              ElementsAre(base + "/Quorvel created", base + "/Quorvel/skins created",
                          base + "/Quorvel/sounds created"));
  EXPECT_TRUE(std::filesystem::is_directory(folders.SkinsDir));
  EXPECT_TRUE(std::filesystem::is_directory(folders.SoundsDir));
}

TEST_F(PrepareFoldersTest, ExistingFoldersAreLeftAsTheyAre) {
  // With the folders already there, each request reports a failure, yet both paths must still be
  // returned and the file inside must keep its contents.
  std::filesystem::create_directories(base + "/Quorvel/skins");
  std::filesystem::create_directories(base + "/Quorvel/sounds");
  WriteFileContents(base + "/Quorvel/skins/skinlist.html", "list");
  const DestinationFolders folders = PrepareFolders(system);
  EXPECT_EQ(folders.SkinsDir, base + "/Quorvel/skins");
  EXPECT_EQ(folders.SoundsDir, base + "/Quorvel/sounds");
  EXPECT_THAT(system.requests, ElementsAre(base + "/Quorvel failed", base + "/Quorvel/skins failed",
                                           base + "/Quorvel/sounds failed"));
  EXPECT_EQ(FileContents(base + "/Quorvel/skins/skinlist.html"), "list");
}

TEST_F(PrepareFoldersTest, SecondCallGivesTheSamePaths) {
  std::filesystem::create_directory(base);
  const DestinationFolders first = PrepareFolders(system);
  // Drops the three entries of the first call, so that the check below sees the second call's
  // requests alone.
  system.requests.clear();
  const DestinationFolders second = PrepareFolders(system);
  EXPECT_EQ(second.SkinsDir, first.SkinsDir);
  EXPECT_EQ(second.SoundsDir, first.SoundsDir);
  EXPECT_THAT(system.requests, ElementsAre(base + "/Quorvel failed", base + "/Quorvel/skins failed",
                                           base + "/Quorvel/sounds failed"));
  EXPECT_TRUE(std::filesystem::is_directory(second.SoundsDir));
}

// The data folder does not exist here, and still the first request recorded is the one for the
// host folder, which succeeds: the missing parent gets no request of its own.
TEST_F(PrepareFoldersTest, MissingDataFolderIsMadeSoAFreshAccountGetsThePack) {
  const DestinationFolders folders = PrepareFolders(system);
  EXPECT_EQ(folders.SkinsDir, base + "/Quorvel/skins");
  EXPECT_THAT(system.requests,
              ElementsAre(base + "/Quorvel created", base + "/Quorvel/skins created",
                          base + "/Quorvel/sounds created"));
}

TEST_F(PrepareFoldersTest, DataFolderIsJoinedExactlyAsGiven) {
  // Overrides the fixture's value for this test. The join adds its own slash without looking for
  // one at the end, so "x/" gives "x//Quorvel/skins".
  ScopedEnvironmentVariable slashed("XDG_DATA_HOME", folder.path() + "/");
  const DestinationFolders folders = PrepareFolders(system);
  EXPECT_EQ(folders.SkinsDir, folder.path() + "//Quorvel/skins");
  EXPECT_EQ(folders.SoundsDir, folder.path() + "//Quorvel/sounds");
}

TEST_F(PrepareFoldersTest, HomeFolderWhenDataHomeIsUnset) {
  ScopedEnvironmentVariable unset("XDG_DATA_HOME", std::nullopt);
  ScopedEnvironmentVariable home("HOME", folder.path());
  std::filesystem::create_directories(folder.path() + "/.local/share");
  const DestinationFolders folders = PrepareFolders(system);
  EXPECT_EQ(folders.SkinsDir, folder.path() + "/.local/share/Quorvel/skins");
  EXPECT_EQ(folders.SoundsDir, folder.path() + "/.local/share/Quorvel/sounds");
  EXPECT_TRUE(std::filesystem::is_directory(folders.SoundsDir));
}

TEST_F(PrepareFoldersTest, NoDataFolderLeavesBothEmptyAndRequestsNothing) {
  ScopedEnvironmentVariable unset("XDG_DATA_HOME", std::nullopt);
  // HOME is set but empty, which counts as no folder at all: both paths stay empty and no request
  // is made for a path that would start at the root.
  ScopedEnvironmentVariable home("HOME", "");
  const DestinationFolders folders = PrepareFolders(system);
  EXPECT_EQ(folders.SkinsDir, "");
  EXPECT_EQ(folders.SoundsDir, "");
  EXPECT_THAT(system.requests, IsEmpty());
}

}  // namespace
