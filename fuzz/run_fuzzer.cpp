// Fuzz target: the whole extraction run over a pack that the input makes, writing into a
// temporary folder with the Linux services, the window replaced by a double that checks it.
// Input: resources separated by "\n@@\n", each a header line "TYPE NAME" and then its bytes; the
// manifest is the resource "TXT contents" like any other, so the input may also lack it. A header
// that starts with "!" marks its resource as damaged: the checksum recorded for it is wrong. The
// table of checksums is added last; a resource "CRC32 CHECKSUMS" of the input comes before it, and
// the lookup finds that one.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "extract/manifest.h"
#include "extract/run.h"
#include "fuzz/require.h"
#include "platform/failure.h"
#include "tests/unit/support/test_system.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparator = "\n@@\n";
constexpr std::size_t kMostResources = 24;

std::string Upper(std::string text) {
  for (char& byte : text) {
    byte = byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
  }
  return text;
}

// zlib's, apart from the program's own.
std::uint32_t TrueCrc32(std::span<const unsigned char> bytes) {
  return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

std::span<const unsigned char> BytesOf(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

struct Pack {
  std::vector<TestResource> resources;
  // By upper-case name, as the test services take them.
  std::map<std::string, std::uint32_t> wrongChecksums;
};

void AddResource(Pack& pack, std::string_view part) {
  const std::size_t headerEnd = part.find('\n');
  std::string_view header = part.substr(0, headerEnd);
  const bool damaged = header.starts_with('!');
  header.remove_prefix(damaged ? 1 : 0);
  const std::size_t space = header.find(' ');
  TestResource resource;
  resource.type = header.substr(0, space);
  resource.name = space == std::string_view::npos ? "" : header.substr(space + 1);
  resource.bytes = headerEnd == std::string_view::npos ? "" : part.substr(headerEnd + 1);
  if (damaged) {
    pack.wrongChecksums[Upper(resource.name)] = TrueCrc32(BytesOf(resource.bytes)) ^ 1;
  }
  pack.resources.push_back(std::move(resource));
}

Pack ParsePack(std::string_view input) {
  Pack pack;
  while (pack.resources.size() < kMostResources) {
    const std::size_t end = input.find(kSeparator);
    AddResource(pack, input.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    input.remove_prefix(end + kSeparator.size());
  }
  return pack;
}

std::optional<std::string> FileContents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool IsBelow(const fs::path& normalPath, const fs::path& folder) {
  const fs::path relative = normalPath.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// A new folder below $TMPDIR (or /tmp), its path resolved, so that no symbolic link makes the
// lexical view of a path below it differ from the system's.
fs::path NewTemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quorvel-fuzz.XXXXXX";
  Require(mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
  return fs::canonical(pattern);
}

// One folder for the whole fuzzing process, emptied before each input. The data folder lies in
// it three levels down, so that lines climbing out of their folder by up to three ".." land in
// it too.
struct Sandbox {
  Sandbox() = default;
  ~Sandbox() { fs::remove_all(Root); }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Fresh destination folders, each with its list file.
  void Reset() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(Root)) {
      fs::remove_all(entry.path());
    }
    fs::create_directories(SkinsDir);
    fs::create_directories(SoundsDir);
    std::ofstream(SkinList()) << "skins";
    std::ofstream(SoundList()) << "sounds";
  }

  bool Holds(const fs::path& normalPath) const { return IsBelow(normalPath, Root); }
  std::string SkinList() const { return SkinsDir + "/skinlist.html"; }
  std::string SoundList() const { return SoundsDir + "/sounds.html"; }

  const fs::path Root = NewTemporaryFolder();
  const std::string SkinsDir = Root.string() + "/data/Quorvel/skins";
  const std::string SoundsDir = Root.string() + "/data/Quorvel/sounds";
};

// Whether the line, read as a path relative to its folder, climbs above that folder at some
// point: a ".." component that is not undone by a folder component before it.
bool LeadsOutOfItsFolder(const std::string& line) {
  int depth = 0;
  for (const fs::path& component : fs::path(line)) {
    if (component == "..") {
      if (--depth < 0) {
        return true;
      }
    } else if (component != "." && component != "" && component != "/") {
      ++depth;
    }
  }
  return false;
}

struct WriteAttempt {
  std::string path;
  std::span<const unsigned char> bytes;
  FileWriteResult result;
};

// The disk takes this many bytes of a run in all, and tells so when asked for its free space.
constexpr std::size_t kDiskSpace = 2048;

// The Linux services over the input's pack. Each write is recorded and read back at once. A write
// that would leave the sandbox is refused as access denied, so that a climbing line never touches
// the machine's own files; the write that finds the disk full reports a short write and leaves
// the file as it was, as the real one does. The free-space check sees the disk before the run; it
// does not see that the run uses up space also for a file that it writes a second time.
class FuzzSystem : public TestSystem {
 public:
  FuzzSystem(Pack pack, const Sandbox& sandbox)
      : TestSystem(std::move(pack.resources),
                   ChecksumOverrides(pack.wrongChecksums.begin(), pack.wrongChecksums.end())),
        sandbox_(sandbox) {
    for (const std::string& folder : {sandbox.SkinsDir, sandbox.SoundsDir}) {
      folderSpaces[folder] = FolderSpace{kDiskSpace, "the sandbox's disk"};
    }
  }

  FileWriteResult WriteWholeFile(const std::string& path,
                                 std::span<const unsigned char> bytes) override {
    FileWriteResult result{FileWriteResult::notCreated, EACCES};
    if (sandbox_.Holds(fs::path(path).lexically_normal())) {
      result = bytes.size() <= spaceLeft_ ? TestSystem::WriteWholeFile(path, bytes)
                                          : FileWriteResult{FileWriteResult::shortWrite};
      if (result.outcome == FileWriteResult::written) {
        spaceLeft_ -= bytes.size();
      }
    }
    if (result.outcome == FileWriteResult::written) {
      Require(FileContents(path) == std::string(bytes.begin(), bytes.end()),
              "a written file holds exactly the bytes passed");
    }
    writes.push_back({path, bytes, result});
    return result;
  }

  std::vector<WriteAttempt> writes;

 private:
  const Sandbox& sandbox_;
  std::size_t spaceLeft_ = kDiskSpace;
};

std::string Shown(RunElement element, bool visible) {
  return (visible ? "show " : "hide ") + std::to_string(static_cast<int>(element));
}

// The window as the run sees it. The real bar would hold any position within 0 and its maximum
// silently, so this one fails on a request outside them instead; it also checks that the finished
// display, once begun, is all that follows.
class CheckingView : public ExtractionView {
 public:
  void SetBarMaximum(int maximum) override {
    Require(!maximum_, "the bar's maximum is set once");
    Require(maximum >= 0, "the bar's maximum is a number of lines");
    maximum_ = maximum;
  }
  void SetBarPosition(int position) override {
    Require(maximum_.has_value(), "the bar's maximum is set before its position");
    Require(position >= 0 && position <= *maximum_, "the bar never exceeds its maximum");
    Require(!finishing, "the bar does not move once the finished display begins");
    position_ = position;
  }
  int BarPosition() const override { return position_; }
  void SetCaption(RunElement label, const std::string& caption) override {
    if (label == RunElement::lblCount) {
      Require(!finishing, "the counter does not change once the finished display begins");
      counterTexts.push_back(caption);
    } else {
      finishing = true;
      finish.push_back("caption " + caption);
    }
  }
  void SetVisible(RunElement element, bool visible) override {
    Require(finishing, "visibility changes only in the finished display, after its status text");
    finish.push_back(Shown(element, visible));
  }
  void ProcessMessages() override { ++pumps; }

  std::optional<int> Maximum() const { return maximum_; }

  std::vector<std::string> counterTexts;
  std::vector<std::string> finish;
  bool finishing = false;
  int pumps = 0;

 private:
  std::optional<int> maximum_;
  int position_ = 0;
};

const std::vector<std::string> kFinishedDisplay = {
    "caption Finished!",
    Shown(RunElement::lblEveryUser, true),
    Shown(RunElement::ProgressBar1, false),
    Shown(RunElement::lblCount, false),
    Shown(RunElement::lblFinished, true),
};

std::vector<ManifestEntry> EntriesOf(FuzzSystem& system, const Sandbox& sandbox) {
  const std::unique_ptr<PayloadResource> manifest = system.FindPayloadResource("contents", "TXT");
  const std::span<const unsigned char> bytes = manifest->Bytes();
  const AnsiCodePage codePage = SystemCodePage(system);
  std::vector<ManifestEntry> entries;
  for (const std::string& line : SplitManifestLines(
           std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    entries.push_back(DeriveEntry(line, sandbox.SkinsDir, sandbox.SoundsDir, codePage));
  }
  return entries;
}

// The writes are those of the written entries among the first lines, in manifest order, each
// straight from the bytes of the entry's resource, and below the entry's folder unless its line
// climbs out of it.
void CheckWrites(FuzzSystem& system, const Sandbox& sandbox,
                 const std::vector<ManifestEntry>& entries, std::size_t lineCount) {
  std::vector<const ManifestEntry*> written;
  for (std::size_t i = 0; i < lineCount; ++i) {
    if (entries[i].Kind != ekOther) {
      written.push_back(&entries[i]);
    }
  }
  Require(system.writes.size() == written.size(), "one write for each sound and skin line");
  for (std::size_t i = 0; i < written.size(); ++i) {
    const ManifestEntry& entry = *written[i];
    const WriteAttempt& write = system.writes[i];
    Require(write.path == entry.Destination, "each write goes to its entry's destination");
    const std::unique_ptr<PayloadResource> resource =
        system.FindPayloadResource(entry.ResourceName, entry.ResourceType);
    Require(resource != nullptr, "only a resource that exists is written");
    Require(write.bytes.data() == resource->Bytes().data() &&
                write.bytes.size() == resource->Bytes().size(),
            "a file gets its resource's bytes, straight from the pack");
    const std::string& folder = entry.Kind == ekSound ? sandbox.SoundsDir : sandbox.SkinsDir;
    Require(
        IsBelow(fs::path(write.path).lexically_normal(), folder) || LeadsOutOfItsFolder(entry.Line),
        "a file is written below its folder unless its line leads out of it");
  }
}

// Besides the list files, the only files on disk are below the two folders, or where a line
// that climbs out of its folder led a write.
void CheckFilesOnDisk(const FuzzSystem& system, const Sandbox& sandbox,
                      const std::vector<ManifestEntry>& entries) {
  for (const fs::directory_entry& file : fs::recursive_directory_iterator(sandbox.Root)) {
    if (file.is_directory()) {
      continue;
    }
    const fs::path path = file.path();
    if (IsBelow(path, sandbox.SkinsDir) || IsBelow(path, sandbox.SoundsDir)) {
      continue;
    }
    const bool ledThereByItsLine =
        std::any_of(system.writes.begin(), system.writes.end(), [&](const WriteAttempt& write) {
          return fs::path(write.path).lexically_normal() == path &&
                 std::any_of(entries.begin(), entries.end(), [&](const ManifestEntry& entry) {
                   return entry.Destination == write.path && LeadsOutOfItsFolder(entry.Line);
                 });
        });
    Require(ledThereByItsLine, "no file is written outside the two folders unless a line leads");
  }
}

void CheckProgress(const CheckingView& view, const FuzzSystem& system, std::size_t linesDone) {
  Require(view.counterTexts.size() == linesDone, "the counter changes once per completed line");
  for (std::size_t i = 0; i < linesDone; ++i) {
    Require(view.counterTexts[i] == std::to_string(i + 1), "the counter counts 1, 2, ...");
  }
  std::size_t written = 0;
  for (const WriteAttempt& write : system.writes) {
    written += write.result.outcome == FileWriteResult::written ? 1 : 0;
  }
  Require(system.sleeps == std::vector<unsigned>(written, 100), "a pause of 100 ms per file");
  Require(view.pumps == static_cast<int>(written + linesDone), "a pump per file and per line");
}

bool Exists(const std::string& path) {
  return fs::exists(path);
}

void CheckFinished(const CheckingView& view, const FuzzSystem& system, const Sandbox& sandbox,
                   const std::vector<ManifestEntry>& entries) {
  Require(view.BarPosition() == static_cast<int>(entries.size()), "a finished run fills the bar");
  Require(view.finish == kFinishedDisplay, "a finished run shows the finished display");
  Require(!Exists(sandbox.SkinList()) && !Exists(sandbox.SoundList()),
          "a finished run deletes both list files");
  for (const WriteAttempt& write : system.writes) {
    Require(write.result.outcome == FileWriteResult::written, "a finished run wrote every file");
  }
}

// What the file held before the last write to it: the bytes of the last earlier write that
// succeeded, or nothing, since every run starts in an empty sandbox.
std::optional<std::string> ContentsBefore(const std::vector<WriteAttempt>& writes,
                                          const std::string& path) {
  for (auto write = std::next(writes.rbegin()); write != writes.rend(); ++write) {
    if (fs::path(write->path).lexically_normal() == fs::path(path).lexically_normal() &&
        write->result.outcome == FileWriteResult::written) {
      return std::string(write->bytes.begin(), write->bytes.end());
    }
  }
  return std::nullopt;
}

// The run stopped at the line after the last completed one, with the message of what failed
// there; the list files stay and the finished display does not show.
void CheckStopped(const std::string& message, const CheckingView& view, FuzzSystem& system,
                  const Sandbox& sandbox, const std::vector<ManifestEntry>& entries) {
  const std::size_t stoppedAt = static_cast<std::size_t>(view.BarPosition());
  Require(stoppedAt < entries.size(), "a failing run stops at a line");
  const ManifestEntry& entry = entries[stoppedAt];
  Require(entry.Kind != ekOther, "only a sound or a skin line fails");
  Require(view.finish.empty(), "a failing run shows no finished display");
  Require(Exists(sandbox.SkinList()) && Exists(sandbox.SoundList()),
          "a failing run deletes no list file");
  if (!system.FindPayloadResource(entry.ResourceName, entry.ResourceType)) {
    Require(message == "Resource " + entry.ResourceName + " not found",
            "a missing resource is named as the line forms it");
    CheckWrites(system, sandbox, entries, stoppedAt);
    return;
  }
  CheckWrites(system, sandbox, entries, stoppedAt + 1);
  const WriteAttempt& failed = system.writes.back();
  if (failed.result.outcome == FileWriteResult::shortWrite) {
    Require(message == "Stream write error", "a short write is a stream write error");
    Require(FileContents(failed.path) == ContentsBefore(system.writes, failed.path),
            "a short write leaves the file as it was");
    return;
  }
  Require(failed.result.outcome == FileWriteResult::notCreated, "only a failed write stops a run");
  const std::string prefix = "Cannot create file \"" + system.FullPathName(failed.path) + "\". ";
  const std::string reason = message.substr(std::min(prefix.size(), message.size()));
  Require(message.starts_with(prefix) && !reason.empty() &&
              system.ErrorText(failed.result.errorCode).starts_with(reason),
          "a file that cannot be created is named with the system's reason");
}

bool IsDamaged(FuzzSystem& system, std::span<const RecordedChecksum> checksums,
               const std::string& name, const std::string& type) {
  const std::unique_ptr<PayloadResource> resource = system.FindPayloadResource(name, type);
  return FindRecordedChecksum(checksums, name, type) != TrueCrc32(resource->Bytes());
}

// The most that the run will hold on the disk at once, when the last byte of some file is written
// to the temporary file beside the version it replaces: the growth of the files before it, plus
// that file.
std::int64_t DiskPeak(FuzzSystem& system, const std::vector<ManifestEntry>& entries) {
  std::map<std::string, std::int64_t> sizes;
  std::int64_t growth = 0;
  std::int64_t peak = 0;
  for (const ManifestEntry& entry : entries) {
    const auto resource = entry.Kind == ekOther
                              ? nullptr
                              : system.FindPayloadResource(entry.ResourceName, entry.ResourceType);
    if (resource == nullptr) {
      continue;
    }
    const auto size = static_cast<std::int64_t>(resource->Bytes().size());
    const auto [old, first] = sizes.try_emplace(
        entry.Destination,
        static_cast<std::int64_t>(system.FileSize(entry.Destination).value_or(0)));
    peak = std::max(peak, growth + size);
    growth += size - old->second;
    old->second = size;
  }
  return peak;
}

std::string Damaged(const std::string& name) {
  return "The installer is damaged (" + name + "). Please obtain a new copy.";
}

// The message with which the checks after the manifest's and before the first write must refuse
// the run, if they must: a damaged manifest, then the first damaged resource that a line names,
// then too little room.
std::optional<std::string> ExpectedRefusal(FuzzSystem& system,
                                           std::span<const RecordedChecksum> checksums,
                                           const Sandbox& sandbox,
                                           const std::vector<ManifestEntry>& entries) {
  if (IsDamaged(system, checksums, "contents", "TXT")) {
    return Damaged("contents");
  }
  for (const ManifestEntry& entry : entries) {
    if (entry.Kind != ekOther &&
        system.FindPayloadResource(entry.ResourceName, entry.ResourceType) &&
        IsDamaged(system, checksums, entry.ResourceName, entry.ResourceType)) {
      return Damaged(entry.ResourceName);
    }
  }
  const std::int64_t missing = DiskPeak(system, entries) - static_cast<std::int64_t>(kDiskSpace);
  if (missing > 0) {
    const std::int64_t missingKb = (missing + 1023) / 1024;
    return "Not enough free disk space in \"" + sandbox.SkinsDir +
           "\": " + std::to_string(missingKb) + " KB more are needed";
  }
  return std::nullopt;
}

// A run refused before its first write leaves window, files and list files as they were.
void CheckUntouched(const CheckingView& view, const FuzzSystem& system, const Sandbox& sandbox) {
  Require(!view.Maximum() && view.counterTexts.empty() && view.finish.empty() && view.pumps == 0,
          "a refused run leaves the window as it was");
  Require(system.writes.empty(), "a refused run writes nothing");
  Require(Exists(sandbox.SkinList()) && Exists(sandbox.SoundList()),
          "a refused run deletes no list file");
}

void RunOnce(std::string_view input, const Sandbox& sandbox) {
  sandbox.Reset();
  FuzzSystem system(ParsePack(input), sandbox);
  CheckingView view;
  std::optional<std::string> failure;
  try {
    ExtractAll(view, system, sandbox.SkinsDir, sandbox.SoundsDir);
  } catch (const Failure& error) {
    failure = error.what();
  }
  const std::optional<std::vector<RecordedChecksum>> checksums = system.Checksums();
  if (!checksums) {
    Require(failure == Damaged(kChecksumsName),
            "a table of checksums that does not decode is damage");
    CheckUntouched(view, system, sandbox);
    return;
  }
  if (!system.FindPayloadResource("contents", "TXT")) {
    Require(failure == "Resource contents not found", "a pack without manifest fails so");
    CheckUntouched(view, system, sandbox);
    return;
  }
  const std::vector<ManifestEntry> entries = EntriesOf(system, sandbox);
  if (const std::optional<std::string> refusal =
          ExpectedRefusal(system, *checksums, sandbox, entries)) {
    Require(failure == refusal, "a damaged pack or a full disk is refused so");
    CheckUntouched(view, system, sandbox);
    return;
  }
  Require(view.Maximum() == static_cast<int>(entries.size()), "the bar's length is the lines'");
  CheckProgress(view, system, static_cast<std::size_t>(view.BarPosition()));
  if (failure) {
    CheckStopped(*failure, view, system, sandbox, entries);
  } else {
    CheckWrites(system, sandbox, entries, entries.size());
    CheckFinished(view, system, sandbox, entries);
  }
  CheckFilesOnDisk(system, sandbox, entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Sandbox sandbox;
  RunOnce(std::string_view(reinterpret_cast<const char*>(data), size), sandbox);
  return 0;
}
