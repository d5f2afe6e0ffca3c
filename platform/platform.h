#pragma once
// The face of the platform layer: everything the programs ask of the
// operating system, and nothing else. A port to another system writes these:
//  - files.h: the DOS file services of a run, over one room each:
//    dos_paths.h (DOS paths and drive roots; mapped onto the host's
//    directories, opened as handles, by path_map.h and host_tree.h),
//    binary_file.h (files of fixed-size records), text_reader.h and
//    text_writer.h (DOS text streams; a display file replaced in one step,
//    and the temporary name a signal handler removes), directory_locks.h,
//    file_kinds.h (what a file is, as a dry run sees it),
//    owner_identity.h (root taking a tree owner's identity),
//    standard_streams.h, and the free space of the current drive;
//  - terminal.h: the screen console's device on the process's terminal (raw
//    keys decoded into DOS key codes by key_decoder.h, the grid drawn cell by
//    cell by screen_renderer.h, resizes), given back on every way out and
//    across a job-control stop by the handlers of signals.h;
//  - file_version.h: what tells one state of an open file from another
//    (identity, length, modification and change times), to know when
//    figures worked out from it must be worked out again;
//  - report_sink.h: the report written to a file descriptor, in colour on a
//    terminal and as plain lines elsewhere, and standard output's report;
//  - host_machine.h: the machine's answers to the environment probes;
//  - process.h: the working directory, the directories a command line
//    names, and the environment;
//  - file_owner.h: who owns a file, and who the run is, by name.

#include "platform/file_owner.h"
#include "platform/file_version.h"
#include "platform/files.h"
#include "platform/host_machine.h"
#include "platform/process.h"
#include "platform/report_sink.h"
#include "platform/terminal.h"
