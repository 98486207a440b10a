// tickertape-duel: reads the command line, opens what it names, picks a
// frontend and runs the game until it leaves; or lists, continues or charts
// the saved games.
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "app/command_line.hpp"
#include "app/frontends.hpp"
#include "app/game_chart.hpp"
#include "app/playing_together.hpp"
#include "app/run_history.hpp"
#include "app/run_log.hpp"
#include "app/save_folder.hpp"
#include "app/saved_games.hpp"
#include "app/version.hpp"
#include "game/run_game.hpp"
#include "platform/key_script.hpp"
#include "platform/quiet_replay.hpp"
#include "platform/scripted_keys.hpp"

namespace {

constexpr int failure_status = 1;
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

// --record: every key read, a line each, on the file at once.
class RecordFile : public td::KeySink {
 public:
  explicit RecordFile(std::ofstream file) : file_(std::move(file)) {}
  void record(std::string_view token) override { file_ << token << '\n' << std::flush; }

 private:
  std::ofstream file_;
};

void print_notes(const std::vector<std::string>& notes) {
  for (const std::string& note : notes) std::cerr << td::program_name << ": " << note << '\n';
}

int list_saves() {
  std::vector<std::string> notes;
  const std::optional<td::SaveFolder> folder = td::SaveFolder::from_environment();
  const std::vector<td::SavedGame> games =
      folder ? td::saved_games(*folder, notes) : std::vector<td::SavedGame>{};
  print_notes(notes);
  if (games.empty()) {
    std::cout << "No saved games yet" << (folder ? " in " + folder->path().string() : std::string())
              << ".\n";
  }
  std::cout << td::saves_listing(games);
  return 0;
}

int write_report(const td::Options::Report& report) {
  std::vector<std::string> notes;
  const td::FoundGame found = td::find_game(td::SaveFolder::from_environment(), report.game, notes);
  print_notes(notes);
  const std::string title = "Tickertape Duel: " + found.saved.name + ", last played " +
                            td::history_time(found.saved.last_played).substr(0, 16);
  const std::string svg = td::chart_svg(td::chart_of(found.keys, found.saved.game, title));
  // Whole or not at all: into a temporary name beside it, then renamed.
  const std::string temporary = report.svg_file + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << svg;
    if (!file.flush()) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      std::cerr << td::program_name << ": " << report.svg_file << ": cannot write the chart\n";
      return failure_status;
    }
  }
  std::filesystem::rename(temporary, report.svg_file);
  return 0;
}

// What the program says once the game has given the terminal back.
struct Outcome {
  int status = 0;
  std::vector<std::string> notes;
};

// The run's history in the save folder, when this run is saved.
std::unique_ptr<td::HistoryWriter> start_history(const td::Options& options,
                                                 const std::optional<td::FoundGame>& continued,
                                                 std::vector<std::string>& notes) {
  const bool headless = options.frontend == "headless";
  if (options.no_save || (headless && !options.save)) return nullptr;
  const std::optional<td::SaveFolder> folder = td::SaveFolder::from_environment();
  if (!folder) {
    notes.push_back("this game is not saved: neither XDG_STATE_HOME nor HOME is set");
    return nullptr;
  }
  std::optional<td::HistoryWriter::Continued> replayed;
  if (continued)
    replayed = td::HistoryWriter::Continued{continued->saved.name, continued->keys.size()};
  std::filesystem::path path;
  try {
    path = folder->new_run(std::time(nullptr));
  } catch (const std::filesystem::filesystem_error& error) {
    notes.push_back("this game is not saved: " + folder->path().string() + ": " +
                    error.code().message());
    return nullptr;
  }
  auto history = std::make_unique<td::HistoryWriter>(path, std::time(nullptr), replayed);
  folder->keep_newest(td::SaveFolder::runs_kept);
  return history;
}

Outcome play(const td::Options& options) {
  Outcome outcome;
  std::optional<td::FoundGame> continued;
  if (options.continue_game) {
    continued =
        td::find_game(td::SaveFolder::from_environment(), *options.continue_game, outcome.notes);
  }
  // The continued game's keys, then the key script's. A joined player's
  // key script is its keyboard instead, beneath the host's keys.
  std::optional<td::KeyScript> script;
  std::optional<td::KeyScript> own_keys;
  if (continued) script = continued->keys;
  if (options.keys_file) {
    td::KeyScript more = td::load_key_script(*options.keys_file);
    if (options.join) {
      own_keys = std::move(more);
    } else {
      if (!script) script.emplace();
      script->insert(script->end(), more.begin(), more.end());
    }
  }

  td::RunLog log;
  if (options.trace_file) {
    log.trace = std::make_unique<td::TraceFile>(open_for_writing(*options.trace_file, "trace"));
  }
  if (options.screens_dir) {
    prepare_screens_directory(*options.screens_dir);
    log.screens = std::make_unique<td::ScreenDump>(*options.screens_dir);
  }
  std::optional<RecordFile> record_file;
  if (options.record_file) {
    record_file.emplace(open_for_writing(*options.record_file, "key recording"));
  }
  // The other machines, before the frontend takes the screen.
  td::NoticeBoard notices(options);
  std::unique_ptr<td::net::GameHost> host;
  std::unique_ptr<td::net::JoinedGame> joined;
  if (options.host) host = td::start_hosting(options, notices);
  if (options.join) {
    joined = td::join_game(options, notices);
    if (!joined->history().empty()) script = joined->history();
  }
  std::unique_ptr<td::HistoryWriter> history;
  td::RunEnd end{};
  {
    const std::unique_ptr<td::Platform> frontend =
        td::make_frontend(options.frontend, options.frontend_options);
    history = start_history(options, continued, outcome.notes);
    log.history = history.get();
    td::Platform* platform = frontend.get();
    std::optional<td::ScriptedKeys> keyboard_script;
    if (own_keys) platform = &keyboard_script.emplace(*platform, std::move(*own_keys));
    std::optional<td::net::JoinedKeys> joined_keys;
    if (joined) platform = &joined_keys.emplace(*platform, *joined);
    std::optional<td::net::SharedKeyboard> shared;
    if (host) platform = &shared.emplace(*platform, *host);
    std::optional<td::QuietUntilLive> quiet;
    if (continued || (joined && script)) platform = &quiet.emplace(*platform);
    std::optional<td::ScriptedKeys> scripted;
    if (script) platform = &scripted.emplace(*platform, std::move(*script));
    td::KeyRecorder recorder(*platform);
    if (record_file) recorder.add_sink(*record_file);
    if (history) recorder.add_sink(*history);
    if (host) recorder.add_sink(host->broadcaster());

    end = td::run_game(recorder, &log);
    if (host) {
      host->finish(end.reason == td::RunEnd::Reason::script_ended, "the host has left the game");
    }
    if (joined) {
      const auto said = td::joined_ending(*joined, *joined_keys,
                                          end.reason == td::RunEnd::Reason::left, end.status);
      outcome.notes.insert(outcome.notes.end(), said.begin(), said.end());
    }
    if (log.trace) {
      if (end.reason == td::RunEnd::Reason::script_ended) log.trace->script_ended();
      log.trace->program_exited(end.status);
    }
  }  // the frontend gives the terminal back here
  const std::vector<std::string> kept = notices.kept();
  outcome.notes.insert(outcome.notes.begin(), kept.begin(), kept.end());
  if (host) outcome.notes.push_back(host->summary());
  outcome.status = end.status;
  if (history && history->keys() == 0) {
    history->discard();  // nothing was played: no run to keep
  } else if (history) {
    if (const auto failure = history->failure()) {
      outcome.notes.push_back(*failure + "; saving stopped there");
      outcome.status = failure_status;
    } else if (end.reason == td::RunEnd::Reason::left) {
      outcome.notes.push_back("the game is saved; play on with: " + std::string(td::program_name) +
                              " --continue " + td::SaveFolder::run_name(history->path()) + "-" +
                              std::to_string(history->games()));
    }
  }
  return outcome;
}

int run(const td::Options& options) {
  if (options.list_saves) return list_saves();
  if (options.report) return write_report(*options.report);
  const Outcome outcome = play(options);
  print_notes(outcome.notes);
  return outcome.status;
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
    return failure_status;
  }
  return usage_status;
}
