#pragma once
// The face of the platform layer: everything the programs ask of the
// operating system, and nothing else. A port to another system writes these:
//  - files.h: DOS or host paths mapped onto the host's directories (opened
//    as handles, host_tree.h), binary files of fixed-size records, DOS text
//    streams, a display file replaced in one step (and the temporary name a
//    signal handler removes), directory locks, and the free space of the
//    current drive;
//  - terminal.h: the screen console's device on the process's terminal (raw
//    keys decoded into DOS key codes by key_decoder.h, the grid drawn cell by
//    cell by screen_renderer.h, resizes), given back on every way out and
//    across a job-control stop by the handlers of signals.h;
//  - report_sink.h: the report written to a file descriptor, in colour on a
//    terminal and as plain lines elsewhere, and standard output's report;
//  - host_machine.h: the machine's answers to the environment probes;
//  - process.h: the working directory, the directories a command line
//    names, and the environment;
//  - file_owner.h: who owns a file, and who the run is, by name.

#include "platform/file_owner.h"
#include "platform/files.h"
#include "platform/host_machine.h"
#include "platform/process.h"
#include "platform/report_sink.h"
#include "platform/terminal.h"
