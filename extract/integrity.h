// The check that the pack's bytes are those that the pack tool recorded, made before any write.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "extract/payload.h"
#include "pack/checksum_table.h"
#include "platform/system.h"

// Fails with "The installer is damaged (<name>). Please obtain a new copy.", the one wording of
// damage.
[[noreturn]] void FailDamaged(const std::string& ResourceName);

// The records of the pack's checksum resource; a table that is missing, misplaced or not whole
// and intact is damage, named by the table's resource name.
std::vector<RecordedChecksum> ReadChecksums(SystemServices& system);

// Fails with the damage of the resource unless the bytes have the resource's
// recorded CRC-32; a resource with no recorded CRC counts as damaged.
void CheckIntact(std::span<const RecordedChecksum> checksums, const std::string& ResourceName,
                 const std::string& ResourceType, std::span<const unsigned char> bytes);

// Checks every resource that the entries name, where it lies, and leaves each out of memory once
// it is checked (PayloadResource::LeaveOut), so that the pack is never in memory whole. A resource
// that the checksum table records but that the lookup cannot find is damage (its name or type in
// the file was changed); one that the pack never held is passed over: the run fails at its line,
// as it always has.
void CheckEntriesIntact(std::span<const RecordedChecksum> checksums,
                        const std::vector<ResolvedEntry>& entries);
