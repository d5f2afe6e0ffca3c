#pragma once
// The state of one generator run, held from the step that sets it to the end
// of the run, and the steps of the run that live in this folder.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/common.h"
#include "display/display.h"
#include "generator/generator.h"
#include "generator/run_plan.h"
#include "probes/probes.h"

namespace talvek {

// What the run holds open, named so that each stop can say in which order it closes them.
enum class HeldFile { display_streams, config_stream, system_file, node_file, today_file, yesterday_file };

// Every open stream (the display files, then TALVEK.CFG), then SFSYSTEM.DAT,
// SFNODE.DAT, TALVEKTO.DAT and TALVEKYS.DAT.
inline constexpr HeldFile kEveryHeldFile[] = {HeldFile::display_streams, HeldFile::config_stream,
                                              HeldFile::system_file,     HeldFile::node_file,
                                              HeldFile::today_file,      HeldFile::yesterday_file};

// A stop of one of the run's own steps: its message, and the order in which
// it closes what the run holds open.
struct Stop {
  std::span<const StopLine> lines;    // the message lines, then the halting line
  std::span<const HeldFile> closing;  // closed in this order before the run ends
  std::string diagnostic;             // the line for standard error, without the program's name
};

// The six settings of TALVEK.CFG and the derived chat_on: all of them are
// what the display files are made with.
using ConfigSettings = DisplaySettings;

// SFNODE.DAT and SFSYSTEM.DAT as the run holds them: their handles and records
// (their paths are the run's paths).
struct HostFileState {
  BinaryFile node_file;
  BinaryFile system_file;
  NodeRecord node;
  SystemRecord system;
};

// TALVEKTO.DAT and TALVEKYS.DAT as the run holds them, their records, and what
// the rollover found: whether a new day began, and the date stored before.
struct DayFileState {
  BinaryFile today_file;      // TALVEKTO.DAT
  BinaryFile yesterday_file;  // TALVEKYS.DAT
  DayRecord today;
  DayRecord yesterday;
  bool new_day = false;
  std::string saved_date;
};

class Run final : public StopCallbacks {
 public:
  explicit Run(GeneratorPlatform& platform);

  // The title block: the title line and the notice line in the given colours.
  void show_title_block(int title_colour, int notice_colour);
  void show_error_heading() override;
  // A stop from a layer below (a display file, the disk space): its line to
  // standard error, then every held file closed.
  void report_and_close(const StopMessage& message) override;
  // The same for a stop of the run's own: closing what it holds in the stop's order.
  void report_and_close(const StopMessage& message, std::span<const HeldFile> order);
  // Shows the stop's screen, closes what it names in its order, and ends the run.
  [[noreturn]] void stop(const Stop& stop);
  // Closes what the run holds, in the order given.
  void close(std::span<const HeldFile> order);
  // A warning of the day step: on standard error now, and again at the end
  // of the run when the report goes to a terminal, where the report's
  // clearing of the screen would wipe it.
  void day_step_warning(const std::string& warning);
  void repeat_day_step_warnings();

  GeneratorPlatform& platform;
  TextConsole& console;
  Probes probes;
  std::optional<DosFiles> files;  // made once the home directory is known
  std::string home_dir;
  RunPaths paths;  // SFNODE.DAT's once it is opened; the rest once it has named the data directory
  std::vector<std::string> day_step_warnings;
  bool local_mode = false;
  bool rip_flag = false;
  HostFileState host;
  DayFileState days;
  std::uint16_t desqview_flag = 0;
  ConfigSettings config;
  TextReader config_stream;
  DisplayFiles display;
  std::map<char, std::string> drive_origins;  // where each mapped drive came from: "--drive" or the variable's name
};

// The steps of the run in this folder, in the order they run.
// LOCAL, HomeDir and the file service from one or two positional arguments.
void take_arguments(Run& run, const std::vector<std::string>& arguments);
// Maps the drives of --drive and TALVEK_DRIVE_X; a line for standard error
// for each mapped directory that cannot be entered (that drive stays unmapped).
std::vector<std::string> map_drives(Run& run, const GeneratorCommand& command);
// A run by root on a home directory that another user owns takes that
// user's identity for good (where the platform lets it) and opens its file
// service afresh as that user, the drives mapped again; the lines that stop
// the run, none when it goes on.
std::vector<std::string> act_as_tree_owner(Run& run, const GeneratorCommand& command);
// Why a file the run only reads did not open, just after the attempt: the
// host path tried and the system's reason, or on a drive that is not found,
// the DOS path and how to map the drive.
std::string read_open_failure(const Run& run, std::string_view name, std::string_view path);
void open_host_files(Run& run);  // SFNODE.DAT and SFSYSTEM.DAT; stops when one cannot be opened
// The rollover, TALVEKTO.DAT, TALVEKYS.DAT and TALVEK.LOG; stops only when
// another process holds their directories' locks for the platform's lock wait.
void update_day_records(Run& run);
// The host paths of the day files, the log and the current directory, as the day step's warnings name them.
DayStepPaths day_step_paths(Run& run);
// Reads a day file's record (20 bytes from position 0); a short read leaves
// the rest as it was. False when the file could not be read.
bool read_day_record(BinaryFile& file, DayRecord& record);
// The area of kept days after TALVEKYS.DAT's first 20 bytes; empty when there is none.
PendingArea read_pending_area(BinaryFile& file);
// The log's whole records and, for each kept day, whether the log's record
// at its index is that day; `log` open for reading at least, or not open.
void take_log_records(BinaryFile& log, DayFacts& facts);
void read_config(Run& run);  // TALVEK.CFG; stops when it is missing or one of its six lines is
[[noreturn]] void show_config_error(Run& run, int line_number);

// A dry run in place of the steps above: looks at everything a run would use,
// changes nothing, and reports on standard output; 0 when a real run would
// go through, 1 when it would stop.
int dry_run(Run& run, const GeneratorCommand& command);
// Why a command line with `argument_count` positional arguments stops the run.
std::string bad_command_line_reason(std::size_t argument_count);

// The heads of the host's files, read from position 0; a short file leaves the rest zero.
NodeRecord read_node_record(BinaryFile& file);
SystemRecord read_system_record(BinaryFile& file);
// The six settings from an open TALVEK.CFG; the number of the first missing line, 0 when none is.
int read_settings(TextReader& stream, ConfigSettings& config, std::uint8_t chat_available);

// The built-in texts, unscrambled once at the start of a run.
struct BuiltInTexts {
  std::string_view title_line;
  std::string_view notice_line;
  std::string_view default_presenter_name;
};
const BuiltInTexts& built_in_texts();

// HomeDir from the first argument: a separator appended unless it ends in one
// ("/" when the argument has "/" and no "\", else "\").
std::string make_home_dir(std::string_view argument);
bool is_local_argument(std::string_view argument);

}  // namespace talvek
