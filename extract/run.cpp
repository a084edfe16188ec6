// The extraction run: writes the manifest's sounds and skins, advances the bar and the counter,
// deletes the host product's list files and shows the finished display.
#include "extract/run.h"

#include <string>

#include "extract/disk_space.h"
#include "extract/integrity.h"
#include "extract/manifest.h"
#include "extract/payload.h"
#include "platform/failure.h"

namespace {

constexpr unsigned kPauseAfterFile = 100;  // milliseconds

// The system's text without the trailing blanks, control characters and dots that would spoil
// the sentence it ends.
std::string TrimmedErrorText(std::string text) {
  while (!text.empty()) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    if (last > ' ' && last != '.' && last != 0x7F) {
      break;
    }
    text.pop_back();
  }
  return text;
}

// A failed write leaves the destination as it was, so the host product never loads a cut-off
// archive or sound.
void WriteResourceFile(SystemServices& system, std::span<const unsigned char> bytes,
                       const std::string& Destination) {
  const FileWriteResult result = system.WriteWholeFile(Destination, bytes);
  switch (result.outcome) {
    case FileWriteResult::written:
      return;
    case FileWriteResult::notCreated:
      throw Failure("Cannot create file \"" + system.FullPathName(Destination) + "\". " +
                    TrimmedErrorText(system.ErrorText(result.errorCode)));
    case FileWriteResult::shortWrite:
      throw Failure("Stream write error");
  }
}

// Progress lives in the bar: each step reads the position back, and the counter shows what the
// bar holds after the step.
void AdvanceProgress(ExtractionView& view) {
  view.SetBarPosition(view.BarPosition() + 1);
  view.SetCaption(RunElement::lblCount, std::to_string(view.BarPosition()));
}

// An entry for each line of the manifest, with its resource.
std::vector<ResolvedEntry> ReadEntries(SystemServices& system,
                                       std::span<const RecordedChecksum> checksums,
                                       const std::string& SkinsDir, const std::string& SoundsDir) {
  const AnsiCodePage codePage = SystemCodePage(system);
  std::vector<ManifestEntry> entries;
  for (const std::string& line : ReadManifest(system, checksums)) {
    entries.push_back(DeriveEntry(line, SkinsDir, SoundsDir, codePage));
  }
  return ResolveEntries(system, std::move(entries));
}

// A written file is followed by a pump and the pause.
void WriteThenPause(ExtractionView& view, SystemServices& system,
                    std::span<const unsigned char> bytes, const std::string& Destination) {
  WriteResourceFile(system, bytes, Destination);
  view.ProcessMessages();
  system.Sleep(kPauseAfterFile);
}

// The manifest's entries and their resources live until this returns, the end of the loop. Every
// check comes before the first write, so that a run that cannot succeed leaves the user's files as
// they were; the checksums that they are checked against come first of all. What a killed run
// left behind is no file of the user's; removed first, it frees its room for the run. A resource is
// left out of memory again once it is written.
void ExtractManifest(ExtractionView& view, SystemServices& system, const std::string& SkinsDir,
                     const std::string& SoundsDir) {
  const std::vector<RecordedChecksum> checksums = ReadChecksums(system);
  const std::vector<ResolvedEntry> entries = ReadEntries(system, checksums, SkinsDir, SoundsDir);
  CheckEntriesIntact(checksums, entries);
  system.RemoveLeftoverTemporaryFiles(SkinsDir);
  system.RemoveLeftoverTemporaryFiles(SoundsDir);
  CheckFreeSpace(system, entries, SkinsDir, SoundsDir);
  view.SetBarMaximum(static_cast<int>(entries.size()));
  view.SetBarPosition(0);
  for (const ResolvedEntry& resolved : entries) {
    if (resolved.entry.Kind != ekOther) {
      WriteThenPause(view, system, ResolvedBytes(system, resolved), resolved.entry.Destination);
      resolved.resource->LeaveOut();
    }
    AdvanceProgress(view);
    view.ProcessMessages();
  }
}

void ShowFinished(ExtractionView& view) {
  view.SetCaption(RunElement::lblINfo, "Finished!");
  view.SetVisible(RunElement::lblEveryUser, true);
  view.SetVisible(RunElement::ProgressBar1, false);
  view.SetVisible(RunElement::lblCount, false);
  view.SetVisible(RunElement::lblFinished, true);
}

}  // namespace

// Without a data folder the joined paths would start at the root folder and the list files
// deleted there would be someone else's, so the run refuses before it touches anything.
void ExtractAll(ExtractionView& view, SystemServices& system, const std::string& SkinsDir,
                const std::string& SoundsDir) {
  if (SkinsDir.empty() || SoundsDir.empty()) {
    throw Failure("Cannot find the application data folder");
  }
  ExtractManifest(view, system, SkinsDir, SoundsDir);
  // Their outcome is not looked at: a missing list file is no fault.
  system.DeleteFile(SkinsDir + "/skinlist.html");
  system.DeleteFile(SoundsDir + "/sounds.html");
  ShowFinished(view);
}

// The bytes go to the file straight from the resource, which is released on every way out.
void ExtractResource(ExtractionView& view, SystemServices& system, const std::string& ResourceName,
                     const std::string& ResourceType, const std::string& Destination) {
  const std::unique_ptr<PayloadResource> resource =
      OpenPayloadResource(system, ResourceName, ResourceType);
  WriteThenPause(view, system, resource->Bytes(), Destination);
}
