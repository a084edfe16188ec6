// The operating-system services that the extraction core uses: resources, files, folders, sleep
// and error texts. Each real back end provides one implementation; tests substitute their own.
// Paths and texts are UTF-8 on Windows and the file system's bytes on Linux; only resource names
// and manifest lines are in the ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/failure.h"

// Read-only bytes of one resource of the program's own file, held until this object is destroyed.
// The bytes lie where the loader put them; nothing copies them.
class PayloadResource {
 public:
  virtual ~PayloadResource() = default;
  virtual std::span<const unsigned char> Bytes() const = 0;
  // The bytes are done with for now: where they are a file's pages mapped into memory, the system
  // may take them out of the program's memory and read them from the file again when they are
  // next read. Elsewhere nothing happens.
  virtual void LeaveOut() const {}
};

// A lookup found the resource's entry, but the bytes that the entry gives (address or size) do not
// lie within the program's own image: the file is damaged, and reading them could crash the
// program. The extraction core words the damage for the user.
class MisplacedResource : public Failure {
 public:
  MisplacedResource() : Failure("resource outside the program's image") {}
};

// What became of writing one whole file.
struct FileWriteResult {
  enum Outcome { written, notCreated, shortWrite };
  Outcome outcome = written;
  // The system's error code of the step that failed when the file could not be created or put in
  // place.
  int errorCode = 0;
};

// The space on the file system that holds a folder, as far as the current user may fill it.
struct FolderSpace {
  std::uint64_t freeBytes = 0;
  // Equal for two folders on one file system.
  std::string volume;
  // The unit in which the file system hands out room: a file takes whole blocks.
  std::uint64_t blockSize = 1;
};

class SystemServices {
 public:
  virtual ~SystemServices() = default;

  // The resource of that name and string type, letter case ignored in both, under any language;
  // null when there is none. Fails with MisplacedResource when its bytes lie outside the image.
  virtual std::unique_ptr<PayloadResource> FindPayloadResource(const std::string& name,
                                                               const std::string& type) = 0;
  // The bitmap resource of that name as a device-independent bitmap (info header, then pixels);
  // null when there is none or when its bytes lie outside the image, as a picture is no part of
  // the pack and the program does without it.
  virtual std::unique_ptr<PayloadResource> FindBitmapResource(const std::string& name) = 0;

  // Replaces the file at the path, or creates it, with one that holds exactly these bytes. They go
  // in one write to a new temporary file beside it, shared with nobody, which is flushed to the
  // disk and renamed over the path: the path's own name is never opened for writing, so a link
  // there is replaced, not followed. A failure at any step removes the temporary file and leaves
  // the path as it was; so does the program's end while the file is written. From its creation
  // until it is renamed or removed, the temporary file is held against the clean-up of other runs.
  // On Windows a destination that another program holds open is reported as
  // ERROR_SHARING_VIOLATION.
  virtual FileWriteResult WriteWholeFile(const std::string& path,
                                         std::span<const unsigned char> bytes) = 0;
  // Removes the temporary files that an ended run left in the folder; those that a running write,
  // of this run or another, holds stay.
  virtual void RemoveLeftoverTemporaryFiles(const std::string& folder) = 0;
  // Deletes a file; reports whether it did.
  virtual bool DeleteFile(const std::string& path) = 0;
  // The free space of the folder's file system; none when the system cannot tell (a folder that
  // does not exist).
  virtual std::optional<FolderSpace> FreeSpace(const std::string& folder) = 0;
  // The size of an existing regular file; none when there is none by that name (a link or a
  // folder there counts as none, since a write replaces it without freeing what it points to).
  virtual std::optional<std::uint64_t> FileSize(const std::string& path) = 0;
  // Requests the creation of one folder, the last component of the path; reports whether it did.
  virtual bool CreateFolder(const std::string& path) = 0;

  // The current user's application-data folder exactly as the system gives it; none when the
  // system cannot name it.
  virtual std::optional<std::string> UserDataFolder() = 0;

  // The path made absolute by the system, for messages.
  virtual std::string FullPathName(const std::string& path) = 0;
  // The system's own description of an error code, as it gives it (trimming is the caller's).
  virtual std::string ErrorText(int errorCode) = 0;

  virtual void Sleep(unsigned milliseconds) = 0;

  // Whether the byte starts a double-byte character in the system's ANSI code page.
  virtual bool IsLeadByte(unsigned char byte) = 0;
  // Text in the system's ANSI code page, in the encoding of the paths and messages that these
  // services take and give.
  virtual std::string FromAnsiCodePage(const std::string& text) = 0;
};

// The services of the system that the program runs on; defined by the real back end.
SystemServices& PlatformSystem();
