// Owns the POSIX file rules that every host on a POSIX system shares: how an
// archive or volume is opened (its name matched ignoring ASCII case), which
// file is the open archive, and how output files are probed, created,
// written and dated (never through a link, never a read-only file or the
// archive). The program's host and the library's host both call these.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace posix {

// As HostOpenArchive, HostOpenedEntry and the others of the same names in
// platform/host.h.
HostFile OpenArchive(const char* path);
const char* OpenedEntry();
// An archive opened some other way (standard input) becomes the open archive.
HostFile NoteArchive(HostFile file);
OutputProbe ProbeOutput(const char* path);
HostFile CreateOutput(const char* path, CreateMode mode);
std::int32_t Read(HostFile file, std::uint8_t* into, std::uint32_t count);
std::int32_t Write(HostFile file, const std::uint8_t* from, std::uint32_t count);
void SkipForward(HostFile file, std::uint32_t distance);
void SeekTo(HostFile file, std::uint64_t offset);
std::int64_t FileSize(HostFile file);
std::int32_t ReadAt(HostFile file, std::uint64_t offset, std::uint8_t* into, std::uint32_t count);
void Close(HostFile file);
void MakeDirectory(const char* path);
void SetDateTime(HostFile file, std::uint16_t date, std::uint16_t time);
const char* FailureText();

}  // namespace posix
