// Drive letters given by the sysop: TALVEK_DRIVE_X=DIR in the environment
// (X either case), and --drive X=DIR on the command line, which wins. A
// mapped letter is never looked for above the home or current directory.

#include "generator/run.h"

namespace talvek {
namespace {

struct GivenDrive {
  std::string directory;
  std::string origin;  // "--drive" or the variable's name
  DriveSource source;
};

std::map<char, GivenDrive> given_drives(const GeneratorPlatform& platform, const GeneratorCommand& command) {
  std::map<char, GivenDrive> given;
  for (char letter = 'A'; letter <= 'Z' && platform.environment; ++letter) {
    for (const char spelling : {letter, ascii_lower(letter)}) {
      const std::string name = std::string("TALVEK_DRIVE_") + spelling;
      const std::optional<std::string> value = platform.environment(name);
      if (value && !value->empty() && !given.contains(letter)) {
        given[letter] = GivenDrive{*value, name, DriveSource::environment};
      }
    }
  }
  for (const DriveOption& option : command.drives) {
    given[option.letter] = GivenDrive{option.directory, "--drive", DriveSource::command_line};
  }
  return given;
}

}  // namespace

std::vector<std::string> map_drives(Run& run, const GeneratorCommand& command) {
  std::vector<std::string> problems;
  for (const auto& [letter, drive] : given_drives(run.platform, command)) {
    const DirectoryLookup found = look_up_directory(run.platform.current_directory, drive.directory);
    if (found.error != 0) {
      problems.push_back(describe_failure(std::string("cannot map drive ") + letter + ": given by " + drive.origin,
                                          found.path.string(), found.error));
      continue;
    }
    run.files->map_drive(letter, found.path, drive.source);
    run.drive_origins[letter] = drive.origin;
  }
  return problems;
}

}  // namespace talvek
