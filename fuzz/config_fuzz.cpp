// read_config over arbitrary TALVEK.CFG bytes: it fills the settings within
// their sizes or stops with one of its two screens, never anything else.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "generator/run.h"
#include "tests/support/console_doubles.h"
#include "tests/support/fake_machine.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// One directory for the whole fuzzing session, removed when it ends.
struct ScratchDirectory {
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "talvek-config-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so pattern holds the real directory name
    // only after this call.
    require(::mkdtemp(pattern.data()) != nullptr);
    path = pattern;
  }
  ~ScratchDirectory() {
    // With ec, a failed removal is not thrown as a filesystem_error out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// A text of 49 bytes passes and one of 50 fails; LF, CR and byte 0x1A must not be left in it.
bool is_text_setting(const std::string& text) {
  return text.size() <= 49 && text.find('\n') == std::string::npos && text.find('\r') == std::string::npos &&
         text.find('\x1a') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchDirectory scratch;
  {
    // The inner scope closes the stream, so the bytes are flushed before read_config looks for the
    // file; trunc drops the previous input's bytes.
    std::ofstream config(scratch.path / "TALVEK.CFG", std::ios::binary | std::ios::trunc);
    config.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  talvek::TranscriptSink sink;
  talvek::ReportConsole console(sink);
  talvek::test_support::FakeMachine machine;
  talvek::RecordedDiagnostics diagnostics;
  talvek::GeneratorPlatform platform{scratch.path, console, machine, nullptr, diagnostics};
  talvek::Run run(platform);
  run.files.emplace(scratch.path);
  // The first byte serves twice, as file content and as this flag: 0x31 gives 1, 0x30 gives 0.
  // Empty input has no data[0] to read.
  run.host.node.chat_available = size > 0 ? data[0] & 1 : 0;
  try {
    // Only ProgramExit is caught, so an exception of another type escapes and counts as a crash.
    talvek::read_config(run);
  } catch (const talvek::ProgramExit& exit) {
    require(exit.code == 1);
    require(sink.bells == 1 && sink.clears == 1);
    require(sink.plain().find("Config Error In Line Number (") != std::string::npos);
    require(!run.config_stream.is_open());
    return 0;
  }
  const talvek::ConfigSettings& config = run.config;
  require(is_text_setting(config.ascii_path) && is_text_setting(config.ansi_path) && is_text_setting(config.rip_path));
  require(is_text_setting(config.presenter_name) && !config.presenter_name.empty());
  // Chat on without page status aborts; the other three combinations pass.
  require(!config.chat_on || config.page_status);
  require(sink.plain().empty());
  return 0;
}
