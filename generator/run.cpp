// The run: the command line's arguments, the steps in their fixed order,
// the start-up report, what the run closes in which order, and the closing
// lines. A stop shows its screen through stop_run(), which leaves its line
// for standard error and closes the run's files through the run's report_and_close():
// in the stop's own order for a step of the run, all of them for a stop from
// a layer below.

#include "generator/run.h"

#include <algorithm>

#include "local/local.h"

namespace talvek {

// Carries one generator run from its parsed command to an exit code. run_generator() owns the Run,
// and each step leaves its results there for later ones: the arguments give the file service, the
// host's files give the system record, and the day records follow from both. LOCAL mode branches
// off after the day records, before TALVEK.CFG is read. A run that ends early does so by a
// ProgramExit exception, which run_generator() turns into the exit code.
Run::Run(GeneratorPlatform& platform_in)
    : platform(platform_in),
      console(platform_in.console),
      probes(platform_in.machine, platform_in.current_directory.string()) {}

void Run::show_title_block(int title_colour, int notice_colour) {
  const BuiltInTexts& texts = built_in_texts();
  console.set_text_colour(title_colour);
  console.write_string(texts.title_line);
  console.set_text_colour(notice_colour);
  console.write_string(texts.notice_line);
}

// The screen is cleared first so that the title block stands at its top. Colour 12 sets a stop
// apart from the start-up report, whose title uses 9.
void Run::show_error_heading() {
  console.clear_screen();
  show_title_block(12, 11);
}

// Works through the list strictly from front to back. A file that is not named stays open until
// the Run is destroyed, and naming a BinaryFile that was never opened has no effect.
void Run::close(std::span<const HeldFile> order) {
  for (const HeldFile held : order) {
    switch (held) {
      case HeldFile::display_streams: display.discard(); break;
      case HeldFile::config_stream: config_stream.close(); break;
      case HeldFile::system_file: host.system_file.close(); break;
      case HeldFile::node_file: host.node_file.close(); break;
      case HeldFile::today_file: days.today_file.close(); break;
      case HeldFile::yesterday_file: days.yesterday_file.close(); break;
    }
  }
}

void Run::day_step_warning(const std::string& warning) {
  platform.diagnostics.warning(warning);
  day_step_warnings.push_back(warning);
}

void Run::repeat_day_step_warnings() {
  if (!platform.report_on_terminal) return;
  for (const std::string& warning : day_step_warnings) platform.diagnostics.warning(warning);
}

void Run::report_and_close(const StopMessage& message) { report_and_close(message, kEveryHeldFile); }

void Run::report_and_close(const StopMessage& message, std::span<const HeldFile> order) {
  repeat_day_step_warnings();  // the stop's screen has cleared them away
  platform.diagnostics.error(message.diagnostic);
  close(order);
}

namespace {

// The run as one of its own stops ends it: closing what the stop names, in its order.
class ClosingInOrder final : public StopCallbacks {
 public:
  ClosingInOrder(Run& run, std::span<const HeldFile> order) : run_(run), order_(order) {}
  void show_error_heading() override { run_.show_error_heading(); }
  void report_and_close(const StopMessage& message) override { run_.report_and_close(message, order_); }

 private:
  Run& run_;
  std::span<const HeldFile> order_;
};

}  // namespace

void Run::stop(const Stop& stop) {
  ClosingInOrder closing(*this, stop.closing);
  stop_run(console, closing, StopMessage{stop.lines, stop.diagnostic});
}

std::string make_home_dir(std::string_view argument) {
  std::string home(argument);
  // empty() has to be tested first, because back() on an empty string is undefined. An empty
  // argument ends up as a lone backslash.
  if (home.empty() || (home.back() != '\\' && home.back() != '/')) {
    // "/bbs/sf" becomes "/bbs/sf/" and "C:\SF" becomes "C:\SF\". A name with both separators, or
    // with neither, gets the backslash.
    const bool host_form = home.find('/') != std::string::npos && home.find('\\') == std::string::npos;
    home += host_form ? '/' : '\\';
  }
  return home;
}

bool is_local_argument(std::string_view argument) { return equal_ignoring_case(argument, "LOCAL"); }

namespace {

// A second argument other than LOCAL has no effect on the run; it may be a
// mistyped LOCAL, so the sysop is told.
void warn_of_second_argument(Run& run, std::string_view argument) {
  const std::string named = argument.empty() ? "an empty second argument" : "second argument " + printable(argument);
  run.platform.diagnostics.warning(named + " is not LOCAL: a normal run");
}

}  // namespace

void take_arguments(Run& run, const std::vector<std::string>& arguments) {
  run.local_mode = arguments.size() == 2 && is_local_argument(arguments[1]);
  if (arguments.size() == 2 && !run.local_mode) warn_of_second_argument(run, arguments[1]);
  run.home_dir = make_home_dir(arguments[0]);
  run.files.emplace(run.platform.current_directory, arguments[0]);
}

std::vector<std::string> act_as_tree_owner(Run& run, const GeneratorCommand& command) {
  if (!run.platform.act_as_tree_owner || !running_as_root()) return {};
  const std::optional<HostOwner> owner = run.files->owner_of_directory_of(node_path_of(run.home_dir));
  if (!owner || owner->user == 0) return {};
  if (const int error = take_identity_of(*owner); error != 0) {
    return {describe_failure("cannot act as the owner (user " + std::to_string(owner->user) + ") of the home directory",
                             run.files->host_path(run.home_dir).string(), error)};
  }
  // Handles and names read as root are not the owner's: everything is looked up again.
  run.files.emplace(run.platform.current_directory, command.arguments[0]);
  run.drive_origins.clear();
  return map_drives(run, command);
}

std::string bad_command_line_reason(std::size_t argument_count) {
  return "bad command line: " + std::to_string(argument_count) +
         " arguments after the options, where HOME and an optional LOCAL are expected";
}

namespace {

[[noreturn]] void stop_for_bad_command_line(Run& run, std::size_t argument_count) {
  const StopLine lines[] = {
      {10, "\n\r■ Invaild Command Line. You Must Enter The SPITFIRE Home Directory On The\n\r"_cp437},
      {10, "■ Command Line.  EXAMPLE: TALVEK C:\\SF\n\r"_cp437},
      {4, "■ Halting!\n\r\a"_cp437}};
  // The closing list is empty because this stop comes before any file is opened.
  run.stop(Stop{lines, {}, bad_command_line_reason(argument_count)});
}

// A directory given for a drive that cannot be entered, or an owner's
// identity that cannot be taken, ends the run before anything is opened.
void map_given_drives(Run& run, const GeneratorCommand& command) {
  for (auto* const step : {&map_drives, &act_as_tree_owner}) {
    const std::vector<std::string> problems = step(run, command);
    for (const std::string& problem : problems) run.platform.diagnostics.error(problem);
    if (!problems.empty()) exit_program(1);
  }
}

// LOCAL mode's screen on a terminal that cannot place the cursor would be a
// stream of escape sequences: the run refuses before it opens anything.
void refuse_local_mode_without_cursor(Run& run) {
  if (!run.platform.cursorless_terminal) return;
  const std::optional<std::string> terminal = run.platform.cursorless_terminal();
  if (!terminal) return;
  run.platform.diagnostics.error("LOCAL needs a terminal that can place the cursor, and this one cannot (" + *terminal +
                                 "): nothing was done; run it in a terminal such as xterm, or without LOCAL");
  exit_program(1);
}

void run_local_mode(Run& run) {
  {
    // The inner block destroys the screen and then its device before the files are closed. The
    // device is declared first because the screen refers to it.
    std::unique_ptr<ScreenDevice> device = run.platform.open_screen();
    ScreenConsole screen(*device);
    show_local_status(screen, run.host.system, run.days.today, run.probes);
  }
  // The configuration stream is not in this list, since LOCAL mode ends before read_config().
  constexpr HeldFile kClosing[] = {HeldFile::system_file, HeldFile::node_file, HeldFile::yesterday_file,
                                   HeldFile::today_file};
  run.close(kClosing);
}

// Rows 1-12 of the start-up report.
void print_startup_report(Run& run) {
  TextConsole& console = run.console;
  run.show_title_block(9, 11);
  run.probes.report_environment(console, run.desqview_flag, run);
  console.set_text_colour(2);
  console.write_string("■ Reading TALVEK.CFG File\n\r"_cp437);
  console.set_text_colour(10);
  console.print("■ Reading %s And %s\n\r"_cp437, run.paths.node, run.paths.system);
  console.set_text_colour(3);
  if (run.config.page_status)
    console.write_string("■ PAGE Status Detected. Status On Display Files Enabled.\n\r"_cp437);
  console.set_text_colour(14);
  if (run.rip_flag) console.write_string("■ RIP Support Detected. RIP Display File Enabled.\n\r"_cp437);
  console.set_text_colour(15);
  console.print("■ Date Being Read [%s] Date Saved [%s] New Day [%s].\n\r"_cp437, run.days.today.date_text(),
                run.days.saved_date, run.days.new_day ? "TRUE" : "FALSE");
  console.set_text_colour(4);
  console.print("■ Both The BBS/CLR Files Will %sBe Breakable.\n\r"_cp437, run.config.non_breakable ? "\"Not\" " : "");
}

void print_closing_lines(Run& run) {
  run.console.set_text_colour(11);
  run.console.write_string("■ TALVEK Version 3.50 Released [01-17-96]\n\r"_cp437);
  run.console.set_text_colour(15);
  run.console.print("■ %s,\n\r"_cp437, run.host.system.sysop_name);
  run.console.write_string("\n");
}

void run_steps(Run& run, const GeneratorCommand& command) {
  built_in_texts();  // the scrambled texts are unscrambled before anything is shown
  const std::vector<std::string>& arguments = command.arguments;
  if (arguments.size() != 1 && arguments.size() != 2) stop_for_bad_command_line(run, arguments.size());
  take_arguments(run, arguments);
  if (run.local_mode) refuse_local_mode_without_cursor(run);
  map_given_drives(run, command);

  open_host_files(run);
  run.rip_flag = run.host.system.rip_support != 0;
  update_day_records(run);
  run.desqview_flag = run.probes.desqview_version();
  if (run.local_mode) {
    run_local_mode(run);
    run.repeat_day_step_warnings();
    return;
  }
  read_config(run);
  run.display = open_display_files(*run.files, run.config, run.rip_flag, run.console, run);
  run.console.clear_screen();
  read_day_record(run.days.yesterday_file, run.days.yesterday);  // the display files show what is on disk
  print_startup_report(run);
  write_display_files(run.display, DisplayInputs{run.config, run.days.yesterday, run.days.today, run.host.system},
                      run.console, run.platform.diagnostics);
  constexpr HeldFile kClosing[] = {HeldFile::yesterday_file, HeldFile::system_file, HeldFile::node_file,
                                   HeldFile::today_file, HeldFile::config_stream};
  run.close(kClosing);
  print_closing_lines(run);
  run.repeat_day_step_warnings();
}

}  // namespace

int run_generator(const GeneratorCommand& command, GeneratorPlatform& platform) {
  // Declared outside the try block so that it outlives the handler; files still open after an
  // early end are closed by its destructor.
  Run run(platform);
  try {
    // Inside the try block, so a ProgramExit thrown during a dry run also becomes the exit code.
    if (command.dry_run) return dry_run(run, command);
    run_steps(run, command);
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return 0;
}

}  // namespace talvek
