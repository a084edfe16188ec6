// The system services of the Windows build: resources of the program's own module, files,
// folders, sleep and error texts. Paths and texts are UTF-8 here and go to the system's wide
// calls, so that a folder is found and named whatever the ANSI code page can spell.
#include "platform/win32/system.h"

#include "platform/temporary_file.h"
#include "platform/win32/resource_section.h"
#include "platform/win32/system_library.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

// After windows_api.h: the shell headers need the full Windows headers.
#include <shlobj.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The bytes of a loaded resource. They stay where the loader mapped the program's file; the
// lock hands out a pointer into that mapping and FreeResource gives the handle back.
class Win32Resource : public PayloadResource {
 public:
  Win32Resource(HGLOBAL loaded, std::span<const unsigned char> bytes)
      : loaded_(loaded), bytes_(bytes) {}
  ~Win32Resource() override { FreeResource(loaded_); }
  Win32Resource(const Win32Resource&) = delete;
  Win32Resource& operator=(const Win32Resource&) = delete;

  std::span<const unsigned char> Bytes() const override { return bytes_; }

 private:
  HGLOBAL loaded_;
  std::span<const unsigned char> bytes_;
};

// A resource of the program's own file; FindResourceA compares string names and types without
// regard to letter case and, given no language, takes the resource under any. Its place is
// checked before anything reads its bytes.
std::unique_ptr<PayloadResource> FindOwnResource(LPCSTR name, LPCSTR type) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, name, type);
  if (found == nullptr) {
    return nullptr;
  }
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) {
    return nullptr;
  }
  if (!LiesInResourceSection(module, found, loaded)) {
    FreeResource(loaded);
    throw MisplacedResource();
  }
  const auto* data = static_cast<const unsigned char*>(LockResource(loaded));
  return std::make_unique<Win32Resource>(loaded, std::span(data, SizeofResource(module, found)));
}

// The shell's task allocator and the item list that it hands out, released in that order
// (list first, allocator last) also when a failure leaves the lookup.
class ShellAllocation {
 public:
  explicit ShellAllocation(IMalloc* allocator) : allocator_(allocator) {}
  ~ShellAllocation() {
    allocator_->Free(itemList_);
    allocator_->Release();
  }
  ShellAllocation(const ShellAllocation&) = delete;
  ShellAllocation& operator=(const ShellAllocation&) = delete;

  LPITEMIDLIST* ItemListOut() { return &itemList_; }
  LPCITEMIDLIST ItemList() const { return itemList_; }

 private:
  IMalloc* allocator_;
  LPITEMIDLIST itemList_ = nullptr;
};

// The longest path that every plain file call takes: a folder's path leaves room for a file name
// of 8.3 characters within MAX_PATH.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

// The path made absolute by the system; empty when it cannot be.
std::wstring FullWidePath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return {};
  }
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) {
    return {};
  }
  full.resize(length);
  return full;
}

// A path for the wide file calls. One too long for the plain form is given in the \\?\ form,
// which the system takes as it stands (so made absolute, with backslashes, first) up to 32,767
// characters.
std::wstring FilePath(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.size() < kPlainPathLimit) {
    return wide;
  }
  const std::wstring full = FullWidePath(wide);
  if (full.empty() || full.starts_with(L"\\\\?\\")) {
    return wide;
  }
  if (full.starts_with(L"\\\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

}  // namespace

std::unique_ptr<PayloadResource> Win32System::FindPayloadResource(const std::string& name,
                                                                  const std::string& type) {
  return FindOwnResource(name.c_str(), type.c_str());
}

// A bitmap resource holds the bitmap file without its file header: info header, then pixels.
std::unique_ptr<PayloadResource> Win32System::FindBitmapResource(const std::string& name) {
  try {
    return FindOwnResource(name.c_str(), RT_BITMAP);
  } catch (const MisplacedResource&) {
    return nullptr;
  }
}

namespace {

// A new hidden file in the folder under a temporary name of its own, created only where no file
// of that name is. It is shared with nobody and opened for its deletion too, so that it is put in
// place or removed through this handle: held from its creation to its rename, it is never taken
// away by another run's removal of left-overs, whose deletion a held file refuses.
HANDLE CreateTemporaryFile(const std::string& folder) {
  static DWORD next = GetCurrentProcessId() << 16 ^ GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = FilePath(folder + TemporaryFileName(next++));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
      return file;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// All bytes in one write, flushed to the disk; the file loses its hidden attribute last, so that
// it arrives under its own name as a normal file.
bool WriteFlushed(HANDLE file, std::span<const unsigned char> bytes) {
  // An empty resource may have no address; WriteFile still wants a buffer.
  static const unsigned char kNothing = 0;
  const void* data = bytes.empty() ? &kNothing : bytes.data();
  DWORD written = 0;
  FILE_BASIC_INFO normal{};
  normal.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return WriteFile(file, data, static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size() && FlushFileBuffers(file) &&
         SetFileInformationByHandle(file, FileBasicInfo, &normal, sizeof normal);
}

// Renames the open file over the path. A rename replaces a link at the path, never what it
// points to. The structure ends in the name's first character: the name, with a terminating zero
// after it, runs on into the rest of the buffer.
bool RenameOver(HANDLE file, const std::wstring& path) {
  const std::size_t nameBytes = path.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes +
                                    sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, path.c_str(), nameBytes + sizeof(wchar_t));
  return SetFileInformationByHandle(file, FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size())) != FALSE;
}

// The temporary file goes with its handle, so nothing else can open it in between.
void Discard(HANDLE file) {
  FILE_DISPOSITION_INFO remove{TRUE};
  SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
  CloseHandle(file);
}

// The system refuses to replace a file that another program holds open with the same code as
// one that the user may not replace: then an open of the path that shares it with nobody fails
// with a sharing violation. A link is opened itself, not what it points to.
bool HeldByAnotherProgram(const std::wstring& path) {
  HANDLE probe = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_SHARING_VIOLATION;
  }
  CloseHandle(probe);
  return false;
}

// Why the rename was refused, as the user can act on it: a destination in use is to be closed
// in the other program, not looked at for its permissions.
DWORD RenameError(const std::wstring& path) {
  const DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED && HeldByAnotherProgram(path) ? ERROR_SHARING_VIOLATION
                                                                    : error;
}

// Another run of the installer holds its new copy of a file from its rename to its close, a
// moment in which the system refuses to replace it and which may be over before the refusal is
// looked into. A refusal is therefore tried again a few times; one that lasts is reported as the
// last look found it.
constexpr int kRenameAttempts = 10;
constexpr DWORD kPauseBetweenAttempts = 50;  // milliseconds

// Puts the temporary file in place; the reason when it cannot.
bool PutInPlace(HANDLE file, const std::wstring& destination, DWORD& error) {
  for (int attempt = 1;; ++attempt) {
    if (RenameOver(file, destination)) {
      return true;
    }
    error = RenameError(destination);
    const bool refused = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!refused || attempt == kRenameAttempts) {
      return false;
    }
    ::Sleep(kPauseBetweenAttempts);
  }
}

}  // namespace

FileWriteResult Win32System::WriteWholeFile(const std::string& path,
                                            std::span<const unsigned char> bytes) {
  HANDLE file = CreateTemporaryFile(FolderOf(path, "\\/"));
  if (file == INVALID_HANDLE_VALUE) {
    return {FileWriteResult::notCreated, static_cast<int>(GetLastError())};
  }
  if (!WriteFlushed(file, bytes)) {
    Discard(file);
    return {FileWriteResult::shortWrite, 0};
  }
  DWORD error = 0;
  if (!PutInPlace(file, FilePath(path), error)) {
    Discard(file);
    return {FileWriteResult::notCreated, static_cast<int>(error)};
  }
  CloseHandle(file);
  return {};
}

void Win32System::RemoveLeftoverTemporaryFiles(const std::string& folder) {
  WIN32_FIND_DATAW found;
  const std::string pattern = folder + "\\" + std::string(kTemporaryFilePrefix) + "*";
  HANDLE search = FindFirstFileW(FilePath(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    const std::string name = Utf8FromWide(found.cFileName);
    if (IsTemporaryFileName(name)) {
      DeleteFileW(FilePath(folder + "\\" + name).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool Win32System::DeleteFile(const std::string& path) {
  return DeleteFileW(FilePath(path).c_str()) != FALSE;
}

bool Win32System::CreateFolder(const std::string& path) {
  return CreateDirectoryW(FilePath(path).c_str(), nullptr) != FALSE;
}

// The volume is named by its mount point, the root of the path's drive or share, or a folder
// that a volume is mounted on. Files take whole clusters of it.
std::optional<FolderSpace> Win32System::FreeSpace(const std::string& folder) {
  const std::wstring path = FilePath(folder);
  ULARGE_INTEGER available;
  wchar_t volume[MAX_PATH];
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
  if (!GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr) ||
      !GetVolumePathNameW(path.c_str(), volume, MAX_PATH) ||
      !GetDiskFreeSpaceW(volume, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
    return std::nullopt;
  }
  return FolderSpace{available.QuadPart, Utf8FromWide(volume),
                     std::uint64_t{sectorsPerCluster} * bytesPerSector};
}

std::optional<std::uint64_t> Win32System::FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!GetFileAttributesExW(FilePath(path).c_str(), GetFileExInfoStandard, &attributes) ||
      (attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
          0) {
    return std::nullopt;
  }
  return (std::uint64_t{attributes.nFileSizeHigh} << 32) | attributes.nFileSizeLow;
}

// The folder lookup's own result is not examined: a failed lookup leaves no item list, and the
// conversion of no list fails. shell32 is not imported: with what it pulls in it would cost every
// start before the program's first instruction, and it is no known DLL of Wine, so an import
// would be looked for beside the program first. It is loaded here, from the system folder, and
// stays loaded, as the allocator that it hands out lives in it.
std::optional<std::string> Win32System::UserDataFolder() {
  HMODULE shell32 = LoadSystemLibrary(L"shell32.dll");
  const auto getMalloc = LibraryFunction<decltype(&SHGetMalloc)>(shell32, "SHGetMalloc");
  const auto getFolderLocation =
      LibraryFunction<decltype(&SHGetSpecialFolderLocation)>(shell32, "SHGetSpecialFolderLocation");
  const auto getPath =
      LibraryFunction<decltype(&SHGetPathFromIDListW)>(shell32, "SHGetPathFromIDListW");
  IMalloc* allocator = nullptr;
  if (getMalloc == nullptr || getFolderLocation == nullptr || getPath == nullptr ||
      getMalloc(&allocator) != 0) {
    return std::nullopt;
  }
  ShellAllocation allocation(allocator);
  getFolderLocation(nullptr, CSIDL_APPDATA, allocation.ItemListOut());
  wchar_t path[MAX_PATH];
  if (!getPath(allocation.ItemList(), path)) {
    return std::nullopt;
  }
  return Utf8FromWide(path);
}

// Without an answer from the system the path is given as it is.
std::string Win32System::FullPathName(const std::string& path) {
  const std::wstring full = FullWidePath(WideFromUtf8(path));
  return full.empty() ? path : Utf8FromWide(full);
}

std::string Win32System::ErrorText(int errorCode) {
  wchar_t text[1024];
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(errorCode), 0, text, std::size(text), nullptr);
  return Utf8FromWide(std::wstring(text, length));
}

void Win32System::Sleep(unsigned milliseconds) {
  ::Sleep(milliseconds);
}

bool Win32System::IsLeadByte(unsigned char byte) {
  return IsDBCSLeadByte(byte) != FALSE;
}

std::string Win32System::FromAnsiCodePage(const std::string& text) {
  return Utf8FromAnsi(text);
}

SystemServices& PlatformSystem() {
  static Win32System system;
  return system;
}
