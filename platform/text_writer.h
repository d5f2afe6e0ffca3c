#pragma once
// DOS text streams written in text mode ("wt"): every "\n" is written as CR LF.
//
// The text is kept until it is closed. A regular file whose bytes would not
// change is left alone (its time too). Otherwise the text goes into a new
// file in the same directory, unnamed until it is complete where the file
// system allows (a named temporary ".NAME.XXXXXX" otherwise, made only then),
// which is synced and renamed over the old file in one step: a reader never
// sees half a file, a stream that is never closed leaves the old file as it
// was, and no temporary file outlives the run (a signal handler removes one
// through remove_pending_temporaries(); one a SIGKILL leaves is removed by the
// next run that opens the file). A device or FIFO is written directly, and so
// is a writable file in a directory where no new file can be made.

#include <memory>
#include <span>
#include <string_view>

#include "platform/file_failure.h"

namespace talvek {

class HostTree;
struct HostEntry;

class TextWriter {
 public:
  TextWriter();
  ~TextWriter();  // without close(): nothing is written, no temporary file is left
  TextWriter(TextWriter&& other) noexcept;
  TextWriter& operator=(TextWriter&& other) noexcept;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // The stream for the file `entry` names in `tree`; not open when the file
  // cannot be written, with the reason in failure() and in `last_failure`.
  static TextWriter open(HostTree& tree, HostEntry entry, FileFailure& last_failure);

  bool is_open() const;
  void write(std::string_view text);
  // Writes the text out, syncs it, renames it into place and syncs the
  // directory; false when the write-out, the sync or the rename failed.
  bool close();
  // close() in steps, so that several files share the disk's work: write_out()
  // each (the text written and its write-back started), then finish() each
  // (synced and renamed: the result close() would give), then
  // sync_directories() once for all.
  void write_out();
  bool finish();
  static void sync_directories(std::span<TextWriter* const> writers);
  // The host path and reason of a failed open or close.
  const FileFailure& failure() const;
  // Drops the stream without touching the file.
  void discard();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// For a signal handler on its way out: removes every temporary file a
// TextWriter has named and not yet renamed. Async-signal-safe.
void remove_pending_temporaries() noexcept;

}  // namespace talvek
