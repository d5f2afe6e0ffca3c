#pragma once
// The face of the common layer: the model both programs share. The records
// and their byte layout, TALVEK's formatting and CP437 texts, the 80x25
// screen image and its two consoles as data, the machine the probes ask, and
// the one way a run ends early.

#include "common/ascii.h"
#include "common/console.h"
#include "common/cp437.h"
#include "common/diagnostics.h"
#include "common/drive_letter.h"
#include "common/format.h"
#include "common/machine.h"
#include "common/records.h"
#include "common/screen.h"
#include "common/stop.h"
