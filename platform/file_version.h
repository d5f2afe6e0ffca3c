#pragma once
// What tells one state of an open file from another without reading it: its
// identity (device and inode), its length, and its modification and change
// times to the nanosecond. A reader that keeps figures worked out from a
// file compares the version it read against the version now, and reads the
// file again only when they differ.
//
// A file system stamps its times from a clock that moves in ticks of up to
// some milliseconds, so a write in the same tick as an earlier change can
// leave every field as it was. A version taken while its change time is
// still that recent is unsettled: it matches no later version, and the file
// is read again, until a version is taken after that tick has passed.

#include <cstdint>

#include "platform/binary_file.h"

namespace talvek {

struct FileVersion {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t length = -1;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_nanoseconds = 0;
  bool settled = false;  // changed longer ago than a time stamp's tick when taken
};

// The open file's version now; unsettled when the system cannot tell it.
FileVersion file_version(const BinaryFile& file);

// Whether the file may hold other bytes now than when `read` was taken.
bool may_have_changed(const FileVersion& read, const FileVersion& now);

}  // namespace talvek
