#pragma once
// The face of the platform layer: everything the programs ask of the
// operating system, and nothing else. A port to another system writes these:
//  - files.h: DOS or host paths mapped onto the host's directories (opened
//    as handles, host_tree.h), binary files of fixed-size records, DOS text
//    streams, a display file replaced in one step (and the temporary name a
//    signal handler removes), directory locks, and the free space of the
//    current drive;
//  - terminal.h: the screen console's device on the process's terminal (raw
//    keys decoded into DOS key codes, the grid drawn cell by cell, resizes),
//    the report console on standard output, and the signal handlers that give
//    the terminal back on every way out and across a job-control stop;
//  - file_version.h: what tells one state of an open file from another
//    (identity, length, modification and change times), to know when
//    figures worked out from it must be worked out again;
//  - report_sink.h: the report written to a file descriptor, in colour on a
//    terminal and as plain lines elsewhere;
//  - host_machine.h: the machine's answers to the environment probes;
//  - process.h: the working directory, the directories a command line
//    names, and the environment.

#include "platform/file_version.h"
#include "platform/files.h"
#include "platform/host_machine.h"
#include "platform/process.h"
#include "platform/report_sink.h"
#include "platform/terminal.h"
