// LinuxSystem: the system services of the Linux build, over a table of embedded resources and the
// pack appended to the program's file.
#pragma once

#include <span>

#include "pack/format.h"
#include "platform/posix/appended_pack.h"
#include "platform/system.h"

class LinuxSystem : public SystemServices {
 public:
  // Every record's bytes must lie within packBytes, the stretch of the program's image that holds
  // the compiled resources, or within the appended pack's bytes; a record that points elsewhere is
  // damage. Services over no resources need none.
  explicit LinuxSystem(std::span<const EmbeddedResource> resources,
                       std::span<const unsigned char> packBytes = {},
                       AppendedPack appendedPack = {});

  std::unique_ptr<PayloadResource> FindPayloadResource(const std::string& name,
                                                       const std::string& type) override;
  std::unique_ptr<PayloadResource> FindBitmapResource(const std::string& name) override;
  FileWriteResult WriteWholeFile(const std::string& path,
                                 std::span<const unsigned char> bytes) override;
  void RemoveLeftoverTemporaryFiles(const std::string& folder) override;
  bool DeleteFile(const std::string& path) override;
  std::optional<FolderSpace> FreeSpace(const std::string& folder) override;
  std::optional<std::uint64_t> FileSize(const std::string& path) override;
  bool CreateFolder(const std::string& path) override;
  std::optional<std::string> UserDataFolder() override;
  std::string FullPathName(const std::string& path) override;
  std::string ErrorText(int errorCode) override;
  void Sleep(unsigned milliseconds) override;
  bool IsLeadByte(unsigned char byte) override;
  std::string FromAnsiCodePage(const std::string& text) override;

 private:
  std::span<const EmbeddedResource> resources_;
  std::span<const unsigned char> packBytes_;
  AppendedPack appendedPack_;
};
