#pragma once
// The face of the common layer: the records both programs share, the screen
// and its console, and the DOS file and system services on the host.

#include "common/console.h"
#include "common/cp437.h"
#include "common/files.h"
#include "common/format.h"
#include "common/machine.h"
#include "common/program_exit.h"
#include "common/records.h"
#include "common/screen.h"
#include "common/terminal.h"
