// Win32System: the system services of the Windows build, over the Win32 API.
#pragma once

#include "platform/system.h"

// Implements the portable SystemServices interface for Windows; the class adds no fields, so it
// carries nothing from one call to the next.
class Win32System : public SystemServices {
 public:
  std::unique_ptr<PayloadResource> FindPayloadResource(const std::string& name,
                                                       const std::string& type) override;
  std::unique_ptr<PayloadResource> FindBitmapResource(const std::string& name) override;
  FileWriteResult WriteWholeFile(const std::string& path,
                                 std::span<const unsigned char> bytes) override;
  void RemoveLeftoverTemporaryFiles(const std::string& folder) override;
  // <windows.h> defines DeleteFile as a macro; windows_api.h undoes it, so that this name stays
  // the same in every source that includes the system headers through it.
  bool DeleteFile(const std::string& path) override;
  std::optional<FolderSpace> FreeSpace(const std::string& folder) override;
  // The optional keeps a size of 0 apart from having no size to give.
  std::optional<std::uint64_t> FileSize(const std::string& path) override;
  bool CreateFolder(const std::string& path) override;
  std::optional<std::string> UserDataFolder() override;
  std::string FullPathName(const std::string& path) override;
  std::string ErrorText(int errorCode) override;
  void Sleep(unsigned milliseconds) override;
  bool IsLeadByte(unsigned char byte) override;
  std::string FromAnsiCodePage(const std::string& text) override;
};
