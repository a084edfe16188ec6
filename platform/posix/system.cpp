// LinuxSystem: resources from the embedded table, files and folders through POSIX calls, the
// per-user data folder of the XDG base directories, and the system's error texts.
#include "platform/posix/system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/resource_bounds.h"
#include "platform/temporary_file.h"

namespace {

// The bytes of one table entry. They lie in the program's read-only data, so releasing the
// resource frees nothing but this view.
class EmbeddedBytes : public PayloadResource {
 public:
  explicit EmbeddedBytes(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  std::span<const unsigned char> Bytes() const override { return bytes_; }

 private:
  std::span<const unsigned char> bytes_;
};

// The bytes of a record of the appended pack, which lie in its mapping of the program's file.
class AppendedBytes : public PayloadResource {
 public:
  AppendedBytes(const AppendedPack& pack, std::span<const unsigned char> bytes)
      : pack_(pack), bytes_(bytes) {}
  std::span<const unsigned char> Bytes() const override { return bytes_; }
  void LeaveOut() const override { pack_.LeaveOut(bytes_); }

 private:
  const AppendedPack& pack_;
  std::span<const unsigned char> bytes_;
};

// Each missing folder of the absolute path, from the top down; failures show later, when the run
// cannot create its files.
void CreateMissingFolders(const std::string& path) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    mkdir(path.substr(0, end).c_str(), 0700);
    if (end == std::string::npos) {
      return;
    }
  }
}

// While one file is written and put in place, the signals that end the program from a session or
// a terminal (SIGTERM, SIGHUP, SIGINT) are held back and come once the file is in place, so that
// no end leaves a file cut off or a temporary file behind. A file-size limit makes the write fail
// (EFBIG) instead of ending the program.
class FileWriteGuard {
 public:
  FileWriteGuard() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
      sigaddset(&held, signalNumber);
    }
    pthread_sigmask(SIG_BLOCK, &held, &previousMask_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previousFileSizeAction_);
  }
  ~FileWriteGuard() {
    sigaction(SIGXFSZ, &previousFileSizeAction_, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }
  FileWriteGuard(const FileWriteGuard&) = delete;
  FileWriteGuard& operator=(const FileWriteGuard&) = delete;

 private:
  sigset_t previousMask_;
  struct sigaction previousFileSizeAction_;
};

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int file;
  do {
    file = open(path, flags, mode);
  } while (file == -1 && errno == EINTR);
  return file;
}

// A new file in the folder under a temporary name of its own: created only where no file of that
// name is, never through a link, with the permissions that the umask leaves. Returns the
// descriptor, or -1 with errno set.
int CreateTemporaryFile(const std::string& folder, std::string& path) {
  static std::uint32_t next =
      static_cast<std::uint32_t>(getpid()) << 16 ^ static_cast<std::uint32_t>(time(nullptr));
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = folder + TemporaryFileName(next++);
    const int file =
        OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file != -1 || errno != EEXIST) {
      return file;
    }
  }
  return -1;
}

// Whether two results of stat name one file.
bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether the path still names the file that both descriptors have open. Another run's clean-up
// may have removed it; its inode, still open here, cannot be given to a file that another run
// makes under that name.
bool PathNamesOpenFile(const std::string& path, int file, int other) {
  struct stat opened, otherOpened, named;
  return fstat(file, &opened) == 0 && fstat(other, &otherOpened) == 0 &&
         lstat(path.c_str(), &named) == 0 && SameFile(opened, named) &&
         SameFile(otherOpened, named);
}

// Opens the new temporary file at the path a second time and locks that open file: its hold,
// which its writer keeps until the name is renamed or removed, while the written descriptor is
// closed before that, so that its close can report its error. A file that cannot be held (a file
// system without locks, such as an NFS mount without its lock service, or a umask that takes the
// owner's right to read) is written unheld, `hold` -1: a clean-up cannot lock it either, so it
// leaves the file alone, as it does a killed run's there. Returns false when another run's
// clean-up locked and removed the file in the instant before the lock.
bool HoldNewFile(const std::string& path, int file, int& hold) {
  hold = OpenRetrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (hold == -1) {
    return errno != ENOENT;
  }
  int locked;
  do {
    locked = flock(hold, LOCK_EX);
  } while (locked == -1 && errno == EINTR);
  if (locked == 0 && PathNamesOpenFile(path, file, hold)) {
    return true;
  }
  close(hold);
  hold = -1;
  return locked == -1;
}

// A new temporary file, held against the clean-up of other runs (RemoveLeftoverTemporaryFiles);
// another is made when that clean-up removed one before its hold. A clean-up that goes over the
// folder again and again can win several times in a row, as the writer's wait for the lock ends
// when the clean-up lets go, so the attempts are many. Returns the descriptor to write, or -1 with
// errno set.
int CreateHeldTemporaryFile(const std::string& folder, std::string& path, int& hold) {
  hold = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int file = CreateTemporaryFile(folder, path);
    if (file == -1 || HoldNewFile(path, file, hold)) {
      return file;
    }
    close(file);
  }
  errno = EAGAIN;
  return -1;
}

// Removes the temporary file of that name in the folder unless a run holds it: a writer holds its
// file until the name is renamed or removed, and a killed run's hold ended with its process. Only
// the file that was locked here is removed, checked just before the removal. Between that check
// and the removal no run of this program can put another file under the name: writers make new
// files only under free names, and only the holder of a file renames or removes it. Another
// program that moves a file onto the name in that instant loses that file, which a removal by
// name cannot avoid.
void RemoveUnheldTemporaryFile(int folder, const char* name) {
  const int file = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file == -1) {
    return;
  }
  struct stat locked, named;
  if (fstat(file, &locked) == 0 && S_ISREG(locked.st_mode) && flock(file, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(locked, named)) {
    unlinkat(folder, name, 0);
  }
  close(file);
}

bool WriteAll(int file, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(file, bytes.data(), bytes.size());
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    } else if (written == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// A missing destination folder is one that could not be made: the reason is that of the nearest
// existing folder above it (read-only, not writable by the user), else that it is missing.
int WhyFolderIsMissing(std::string folder) {
  for (;;) {
    while (folder.size() > 1 && folder.back() == '/') {
      folder.pop_back();
    }
    const std::size_t last = folder.find_last_of('/');
    if (last == std::string::npos || folder.size() == 1) {
      return ENOENT;
    }
    folder.resize(last == 0 ? 1 : last);
    struct stat status;
    if (stat(folder.c_str(), &status) == 0) {
      return S_ISDIR(status.st_mode) && access(folder.c_str(), W_OK | X_OK) != 0 ? errno : ENOENT;
    }
  }
}

// Writes the bytes to the temporary file, closes it and renames it over the path; removes it when
// a step fails.
FileWriteResult FillAndPutInPlace(int file, const std::string& temporary, const std::string& path,
                                  std::span<const unsigned char> bytes) {
  const bool complete = WriteAll(file, bytes) && fsync(file) == 0;
  // A failing close can report a write that did not reach the file; after EINTR the descriptor is
  // closed all the same and must not be closed again.
  const bool closed = close(file) == 0 || errno == EINTR;
  if (!complete || !closed) {
    unlink(temporary.c_str());
    return {FileWriteResult::shortWrite, 0};
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return {FileWriteResult::notCreated, error};
  }
  return {};
}

// Makes the renames in the folder last through a power loss. The files are in place whatever
// this gives: some file systems cannot sync a folder at all.
void SyncFolder(const std::string& folder) {
  const int handle =
      OpenRetrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle != -1) {
    fsync(handle);
    close(handle);
  }
}

// A program started without HOME (by cron, a service, "env -i") still has an account with a home
// folder; with HOME set but empty the user has said there is none.
std::optional<std::string> HomeFolder() {
  if (const char* home = std::getenv("HOME")) {
    return *home != '\0' ? std::optional<std::string>(home) : std::nullopt;
  }
  const passwd* account = getpwuid(getuid());
  if (account == nullptr || account->pw_dir == nullptr || account->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return account->pw_dir;
}

std::optional<std::string> WorkingFolder() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      return std::nullopt;
    }
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// The record's address and size are checked before anything reads the bytes: a damaged record
// could point anywhere. Null when there is no such record.
std::unique_ptr<PayloadResource> FindCompiledResource(std::span<const EmbeddedResource> resources,
                                                      std::span<const unsigned char> packBytes,
                                                      const std::string& name,
                                                      const std::string& type) {
  for (const EmbeddedResource& resource : resources) {
    if (SameIgnoringAsciiCase(resource.name, name) && SameIgnoringAsciiCase(resource.type, type)) {
      if (!LiesWithin(reinterpret_cast<std::uintptr_t>(packBytes.data()), packBytes.size(),
                      reinterpret_cast<std::uintptr_t>(resource.data), resource.size)) {
        throw MisplacedResource();
      }
      return std::make_unique<EmbeddedBytes>(std::span(resource.data, resource.size));
    }
  }
  return nullptr;
}

// The same for a record of the appended pack, whose place is an offset into its bytes.
std::unique_ptr<PayloadResource> FindAppendedResource(const AppendedPack& pack,
                                                      const std::string& name,
                                                      const std::string& type) {
  for (const AppendedRecord& record : pack.Records()) {
    if (SameIgnoringAsciiCase(record.name, name) && SameIgnoringAsciiCase(record.type, type)) {
      const std::span<const unsigned char> bytes = pack.Bytes();
      if (record.offset > bytes.size() ||
          !LiesWithin(0, bytes.size(), static_cast<std::uintptr_t>(record.offset),
                      static_cast<std::size_t>(std::min<std::uint64_t>(record.size, SIZE_MAX)))) {
        throw MisplacedResource();
      }
      return std::make_unique<AppendedBytes>(pack, bytes.subspan(record.offset, record.size));
    }
  }
  return nullptr;
}

// The program's own resources first, then the pack's.
std::unique_ptr<PayloadResource> FindResource(std::span<const EmbeddedResource> resources,
                                              std::span<const unsigned char> packBytes,
                                              const AppendedPack& appendedPack,
                                              const std::string& name, const std::string& type) {
  if (std::unique_ptr<PayloadResource> compiled =
          FindCompiledResource(resources, packBytes, name, type)) {
    return compiled;
  }
  return FindAppendedResource(appendedPack, name, type);
}

}  // namespace

LinuxSystem::LinuxSystem(std::span<const EmbeddedResource> resources,
                         std::span<const unsigned char> packBytes, AppendedPack appendedPack)
    : resources_(resources), packBytes_(packBytes), appendedPack_(std::move(appendedPack)) {}

std::unique_ptr<PayloadResource> LinuxSystem::FindPayloadResource(const std::string& name,
                                                                  const std::string& type) {
  return FindResource(resources_, packBytes_, appendedPack_, name, type);
}

std::unique_ptr<PayloadResource> LinuxSystem::FindBitmapResource(const std::string& name) {
  try {
    return FindResource(resources_, packBytes_, appendedPack_, name, kBitmapType);
  } catch (const MisplacedResource&) {
    return nullptr;
  }
}

// Linux has no share modes: the flock that holds the temporary file is advisory, and only other
// runs of this program respect it.
FileWriteResult LinuxSystem::WriteWholeFile(const std::string& path,
                                            std::span<const unsigned char> bytes) {
  const FileWriteGuard guard;
  const std::string folder = FolderOf(path, "/");
  std::string temporary;
  int hold;
  const int file = CreateHeldTemporaryFile(folder, temporary, hold);
  if (file == -1) {
    const int error = errno;
    return {FileWriteResult::notCreated, error == ENOENT ? WhyFolderIsMissing(folder) : error};
  }
  const FileWriteResult result = FillAndPutInPlace(file, temporary, path, bytes);
  if (hold != -1) {
    close(hold);
  }
  if (result.outcome == FileWriteResult::written) {
    SyncFolder(folder);
  }
  return result;
}

void LinuxSystem::RemoveLeftoverTemporaryFiles(const std::string& folder) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) {
    return;
  }
  while (const dirent* entry = readdir(listing)) {
    if (IsTemporaryFileName(entry->d_name)) {
      RemoveUnheldTemporaryFile(dirfd(listing), entry->d_name);
    }
  }
  closedir(listing);
}

bool LinuxSystem::DeleteFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

// mkdir creates the last component only, with the permissions that the umask leaves.
bool LinuxSystem::CreateFolder(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0;
}

// f_bavail leaves out the blocks kept for root; the device number tells the file system; f_frsize
// is the unit that files take.
std::optional<FolderSpace> LinuxSystem::FreeSpace(const std::string& folder) {
  struct statvfs space;
  struct stat status;
  if (statvfs(folder.c_str(), &space) != 0 || stat(folder.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return FolderSpace{static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize,
                     std::to_string(status.st_dev), space.f_frsize};
}

std::optional<std::uint64_t> LinuxSystem::FileSize(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share: the data home as the XDG
// base directories define it, created with mode 0700 where it is missing (an account that no
// program has written to yet), as Windows always provides its folder.
std::optional<std::string> LinuxSystem::UserDataFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') {
    CreateMissingFolders(dataHome);
    return dataHome;
  }
  const std::optional<std::string> home = HomeFolder();
  if (!home) {
    return std::nullopt;
  }
  const std::string folder = *home + "/.local/share";
  CreateMissingFolders(folder);
  return folder;
}

// Joined to the working folder, not resolved: the message names the path the program used, even
// through symbolic links or "..". A working folder that no longer exists leaves the path as given.
std::string LinuxSystem::FullPathName(const std::string& path) {
  if (path.starts_with('/')) {
    return path;
  }
  const std::optional<std::string> workingFolder = WorkingFolder();
  if (!workingFolder) {
    return path;
  }
  // Only the root folder ends in "/".
  return workingFolder->ends_with('/') ? *workingFolder + path : *workingFolder + "/" + path;
}

std::string LinuxSystem::ErrorText(int errorCode) {
  return std::strerror(errorCode);
}

void LinuxSystem::Sleep(unsigned milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
  }
}

// Paths and manifests are UTF-8 or ASCII here: no byte starts a double-byte character.
bool LinuxSystem::IsLeadByte(unsigned char) {
  return false;
}

// Without an ANSI code page the bytes of a line are the bytes of the file's name.
std::string LinuxSystem::FromAnsiCodePage(const std::string& text) {
  return text;
}
