// tickertape-duel: reads the command line, opens what it names, picks a
// frontend and runs the game until it leaves.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "app/command_line.hpp"
#include "app/frontends.hpp"
#include "app/run_log.hpp"
#include "app/version.hpp"
#include "game/run_game.hpp"
#include "platform/key_script.hpp"
#include "platform/scripted_keys.hpp"

namespace {

constexpr int usage_status = 2;

std::ofstream open_for_writing(const std::string& path, const char* what) {
  std::ofstream file(path, std::ios::trunc);
  if (!file) throw td::UsageError(path + ": cannot write the " + what);
  return file;
}

void prepare_screens_directory(const std::string& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error || !std::filesystem::is_directory(directory)) {
    throw td::UsageError(directory + ": cannot make a directory for the screens");
  }
}

int run(const td::Options& options) {
  std::optional<td::KeyScript> script;
  if (options.keys_file) script = td::load_key_script(*options.keys_file);

  td::RunLog log;
  if (options.trace_file) {
    log.trace = std::make_unique<td::TraceFile>(open_for_writing(*options.trace_file, "trace"));
  }
  if (options.screens_dir) {
    prepare_screens_directory(*options.screens_dir);
    log.screens = std::make_unique<td::ScreenDump>(*options.screens_dir);
  }
  std::optional<std::ofstream> record_file;
  if (options.record_file) record_file = open_for_writing(*options.record_file, "key recording");

  std::unique_ptr<td::Platform> frontend =
      td::make_frontend(options.frontend, options.frontend_options);
  td::Platform* platform = frontend.get();
  std::optional<td::ScriptedKeys> scripted;
  if (script) platform = &scripted.emplace(*platform, std::move(*script));
  std::optional<td::KeyRecorder> recorder;
  if (record_file) platform = &recorder.emplace(*platform, std::move(*record_file));

  const td::RunEnd end = td::run_game(*platform, &log);
  if (log.trace) {
    if (end.reason == td::RunEnd::Reason::script_ended) log.trace->script_ended();
    log.trace->program_exited(end.status);
  }
  return end.status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const td::Options options = td::parse_command_line({argv + 1, argv + argc});
    if (options.show_help) {
      std::cout << td::usage_text();
      return 0;
    }
    if (options.show_version) {
      std::cout << td::program_name << ' ' << td::program_version << '\n';
      return 0;
    }
    return run(options);
  } catch (const td::UsageError& error) {
    std::cerr << td::program_name << ": " << error.what() << '\n';
  } catch (const td::KeyScriptError& error) {
    std::cerr << td::program_name << ": " << error.what() << '\n';
  } catch (const td::FrontendUnavailable& error) {
    std::cerr << td::program_name << ": " << error.what() << '\n';
  } catch (const std::exception& error) {
    std::cerr << td::program_name << ": " << error.what() << '\n';
    return 1;
  }
  return usage_status;
}
