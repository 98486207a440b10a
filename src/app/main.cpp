// SPDX-License-Identifier: GPL-3.0-or-later
// tickertape-duel: reads the command line, opens what it names, picks a
// frontend and runs the game until it leaves; or lists, continues or charts
// the saved games.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "app/chart_png.hpp"
#include "app/command_line.hpp"
#include "app/failure_shown.hpp"
#include "app/frontends.hpp"
#include "app/output_file.hpp"
#include "app/playing_together.hpp"
#include "app/run_log.hpp"
#include "app/same_file.hpp"
#include "app/saves_commands.hpp"
#include "app/serving_tables.hpp"
#include "app/signal_flush.hpp"
#include "app/standard_error.hpp"
#include "app/version.hpp"
#include "app/watched_game.hpp"
#include "app/window_settings.hpp"
#include "game/run_game.hpp"
#include "platform/key_script.hpp"
#include "platform/message_text.hpp"
#include "platform/platform_stack.hpp"
#include "saves/chart_svg.hpp"
#include "saves/live_summary.hpp"
#include "saves/run_history.hpp"
#include "saves/save_folder.hpp"
#include "saves/saved_games.hpp"

namespace {

// Makes the folder for the screens, but only the last folder of its path: a
// parent that is not there is more likely a mistyped path than a wish for a
// tree of new folders.
void prepare_screens_directory(const std::string& directory) {
  std::filesystem::path folder(directory);
  if (!folder.has_filename()) folder = folder.parent_path();  // "screens/"
  const std::filesystem::path parent = folder.parent_path();
  std::error_code error;
  if (!parent.empty() && !std::filesystem::exists(parent, error) && !error) {
    throw td::UsageError(directory + ": cannot make the folder for the screens: " +
                         parent.string() + " is not there (only the last folder is made)");
  }
  std::filesystem::create_directory(folder, error);
  if (!error && std::filesystem::is_directory(directory, error)) return;
  if (!error) error = std::make_error_code(std::errc::not_a_directory);
  throw td::WriteError(directory + ": cannot make the folder for the screens: " + error.message());
}

// --record: every key read, a line each, on the file at once.
class RecordFile : public td::KeySink {
 public:
  RecordFile(const std::string& path, td::FailureNotice notice)
      : file_(path, "key recording", std::move(notice)) {}
  void record(std::string_view token) override {
    std::string line(token);
    line += '\n';
    file_.write(line);
  }
  td::OutputFile& file() { return file_; }

 private:
  td::OutputFile file_;
};

void print_notes(const std::vector<std::string>& notes) {
  for (const std::string& note : notes) td::say(note);
}

// Standard output, each line with what is not printable shown escaped.
void print_shown(const std::string& text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    shown += td::shown_text(std::string_view(text).substr(at, end - at)) + '\n';
    at = end + 1;
  }
  std::cout << shown << std::flush;
}

int list_saves() {
  const std::optional<td::SaveFolder> folder = td::SaveFolder::from_environment();
  if (folder) td::refuse_unusable(*folder);
  const td::FolderGames listed = folder ? td::saved_games(*folder) : td::FolderGames{};
  const std::vector<td::SavedGame>& games = listed.games;
  print_notes(td::note_lines(listed.notes));
  if (games.empty()) {
    print_shown("No saved games yet" + (folder ? " in " + folder->path().string() : std::string()) +
                ".\n");
  }
  // Written a block at a time, as a folder may list a million games.
  td::SavesListing listing;
  std::string block;
  for (const td::SavedGame& saved : games) {
    block += td::shown_text(listing.line(saved));
    block += '\n';
    if (block.size() >= std::size_t{1} << 16) {
      std::cout << block;
      block.clear();
    }
  }
  std::cout << block << std::flush;
  return 0;
}

// Whether --report's picture is a PNG: its name ends in .png, in any case.
bool names_a_png(const std::string& file) {
  std::string extension = std::filesystem::path(file).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".png";
}

int write_report(const td::Options::Report& report) {
  const bool png = names_a_png(report.picture_file);
  if (png && !td::chart_png_built_in()) throw td::ChartPngNotBuiltIn();
  const td::ChosenGame chosen = td::find_game(td::SaveFolder::from_environment(), report.game);
  const td::FoundGame& found = chosen.found;
  td::refuse_same_files(
      {{"--report", found.saved.run().string()}, {"--report", report.picture_file}});
  print_notes(td::note_lines(chosen.notes));
  const std::string svg = td::chart_svg(td::titled_chart(found));
  std::string bytes = svg;
  if (png) {
    const std::vector<unsigned char> encoded = td::chart_png(svg);
    bytes.assign(encoded.begin(), encoded.end());
  }
  if (const auto failure = td::write_file_whole(report.picture_file, bytes, "chart")) {
    throw td::WriteError(*failure);
  }
  return 0;
}

// The files that the options name, for refusing two that are one.
std::vector<td::NamedFile> named_files(const td::Options& options,
                                       const std::optional<td::FoundGame>& continued,
                                       const std::optional<td::FoundGame>& watched) {
  std::vector<td::NamedFile> files;
  if (continued) files.push_back({"--continue", continued->saved.run().string()});
  if (watched) files.push_back({"--watch", watched->saved.run().string()});
  // "-" is standard input, no file.
  if (options.keys_file && *options.keys_file != "-")
    files.push_back({"--keys", *options.keys_file});
  if (options.record_file) files.push_back({"--record", *options.record_file});
  if (options.trace_file) files.push_back({"--trace", *options.trace_file});
  if (options.screens_dir) files.push_back({"--screens", *options.screens_dir});
  return files;
}

// What the program says once the game has given the terminal back, and how
// it ends: with a status, or by the signal that told it to end.
struct Outcome {
  int status = 0;
  std::vector<std::string> notes;
  int ending_signal = 0;
};

// The game a new run plays on from: its name and key bytes, the run it
// comes from (never pruned for this one), and the whole keys that bring it
// there, which the new run holds on disk before older runs are pruned.
struct PlayedOnFrom {
  td::HistoryWriter::Continued replayed;
  std::filesystem::path run;
  std::size_t whole_keys = 0;
};

// The run's history in the save folder, when this run is saved.
std::unique_ptr<td::HistoryWriter> start_history(const td::Options& options,
                                                 const std::optional<PlayedOnFrom>& played_on,
                                                 std::vector<std::string>& notes,
                                                 const td::FailureNotice& notice) {
  const bool headless = options.frontend == td::Frontend::headless;
  if (options.no_save || (headless && !options.save)) return nullptr;
  const std::optional<td::SaveFolder> folder = td::SaveFolder::from_environment();
  if (!folder) {
    notes.emplace_back("this game is not saved: neither XDG_STATE_HOME nor HOME is set");
    return nullptr;
  }
  std::filesystem::path path;
  try {
    path = folder->new_run(std::time(nullptr));
  } catch (const std::filesystem::filesystem_error& error) {
    notice(folder->path().string() + ": cannot save the game: " + error.code().message());
    return nullptr;
  }
  const auto saving_stopped = [notice, path](const std::string& reason) {
    notice(path.string() + ": cannot save the game: " + reason + "; saving stopped there");
  };
  std::optional<td::HistoryWriter::Continued> replayed;
  if (played_on) replayed = played_on->replayed;
  auto history =
      std::make_unique<td::HistoryWriter>(path, std::time(nullptr), replayed, saving_stopped);
  // The older runs are pruned once this one holds its keys on disk: never
  // this run, nor the one it plays on from.
  std::vector<std::filesystem::path> spared{path};
  if (played_on) spared.push_back(played_on->run);
  history->when_held(played_on ? played_on->whole_keys : 1, [pruned = *folder, spared] {
    pruned.keep_newest(td::SaveFolder::runs_kept, spared);
  });
  return history;
}

// The game a continued run plays on from, and the keys that bring it there.
std::optional<PlayedOnFrom> replayed_game(const std::optional<td::FoundGame>& continued) {
  if (!continued) return std::nullopt;
  return PlayedOnFrom{{continued->saved.name, continued->keys.size()},
                      continued->saved.run(),
                      td::whole_keys_in(continued->keys)};
}

// The keys a run plays before its keyboard: the continued game's, then the
// key script's. A joined player's or a watcher's key script is its
// keyboard instead, beneath the host's keys or the watched game's. A
// watched game's run is replayed up to where the game begins, and the game
// itself is watched.
// A key script that comes down a pipe is played as it comes, after what
// was read before the game started.
struct KeysFirst {
  std::optional<td::KeyScript> replayed;
  std::unique_ptr<td::KeyEventSource> replayed_coming;
  std::optional<td::KeyScript> keyboard;
  std::optional<td::KeyScript> watched;
  std::unique_ptr<td::KeyEventSource> keyboard_coming;
};

KeysFirst keys_first(const td::Options& options, const std::optional<td::FoundGame>& continued,
                     const std::optional<td::FoundGame>& watched) {
  KeysFirst keys;
  if (continued) keys.replayed = continued->keys;
  if (watched) {
    td::WatchedGameKeys split = td::split_where_the_game_begins(*watched);
    if (!split.before.empty()) keys.replayed = std::move(split.before);
    keys.watched = std::move(split.watched);
  }
  if (!options.keys_file) return keys;
  if (td::read_as_it_comes(*options.keys_file)) {
    auto coming = td::key_script_as_it_comes(*options.keys_file);
    (options.join || watched ? keys.keyboard_coming : keys.replayed_coming) = std::move(coming);
    return keys;
  }
  td::KeyScript more = td::load_key_script(*options.keys_file);
  if (options.join || watched) {
    keys.keyboard = std::move(more);
  } else if (keys.replayed) {
    keys.replayed->append(more);
  } else {
    keys.replayed = std::move(more);
  }
  return keys;
}

// The keys from the other machines over this one's keyboard: a joined
// game's (joined_keys: set to the layer made), or the host's keyboard shared
// with its players.
td::LayerMaker keys_from_elsewhere(td::net::GameHost* host, td::net::JoinedGame* joined,
                                   td::net::JoinedKeys*& joined_keys) {
  if (host) {
    return [host](td::Platform& keyboard) -> std::unique_ptr<td::Platform> {
      return std::make_unique<td::net::SharedKeyboard>(keyboard, *host);
    };
  }
  if (!joined) return nullptr;
  return [joined, &joined_keys](td::Platform& keyboard) -> std::unique_ptr<td::Platform> {
    auto keys = std::make_unique<td::net::JoinedKeys>(keyboard, *joined);
    joined_keys = keys.get();
    return keys;
  };
}

// The layers over the frontend but for where the recorder hands its keys:
// the keys played first and the other machines' keys.
td::PlatformStackPlan stack_plan(KeysFirst keys, bool continued, td::net::GameHost* host,
                                 td::net::JoinedGame* joined, td::net::JoinedKeys*& joined_keys) {
  td::PlatformStackPlan plan;
  plan.keyboard_script = std::move(keys.keyboard);
  plan.keyboard_script_coming = std::move(keys.keyboard_coming);
  plan.keys_from_elsewhere = keys_from_elsewhere(host, joined, joined_keys);
  plan.quiet_replay = continued || ((joined || keys.watched) && keys.replayed);
  plan.replayed_keys = std::move(keys.replayed);
  plan.replayed_keys_coming = std::move(keys.replayed_coming);
  return plan;
}

// The host sends its players what is left and its last word; a joined
// player says how the game ended there, which may set the run's status.
void end_playing_together(td::net::GameHost* host, const td::net::JoinedGame* joined,
                          const td::net::JoinedKeys* joined_keys, td::RunEnd& end,
                          std::vector<std::string>& notes) {
  if (host) {
    host->finish(end.reason == td::RunEnd::Reason::script_ended, "the host has left the game");
  }
  if (joined) {
    const td::JoinedEnding said =
        td::joined_ending(*joined, *joined_keys, end.reason == td::RunEnd::Reason::left);
    notes.insert(notes.end(), said.notes.begin(), said.notes.end());
    if (said.status) end.status = *said.status;
  }
}

// The trace and the screen dumps that the options ask for; trace: set to
// the trace file, if there is one.
td::RunLog open_run_log(const td::Options& options, const td::FailureNotice& notice,
                        td::TraceFile*& trace) {
  td::RunLog log;
  if (options.trace_file) {
    auto file = std::make_unique<td::TraceFile>(
        std::make_unique<td::OutputFile>(*options.trace_file, "trace", notice));
    trace = file.get();
    log.trace = std::move(file);
  }
  if (options.screens_dir) {
    prepare_screens_directory(*options.screens_dir);
    log.screens = std::make_unique<td::ScreenDump>(*options.screens_dir, notice);
  }
  return log;
}

// Runs the game; ending_signal: set to the signal that ended it, if one did.
td::RunEnd run_until_it_ends(td::Platform& platform, td::RunLog& log, td::LiveSummary& summary,
                             int& ending_signal) {
  try {
    return td::run_game(platform, &log, [&summary](const td::Game& game) { summary.attach(game); });
  } catch (const td::EndedBySignal& ended) {
    // The trace stops at the wait the signal came in: the program does
    // not exit, the signal ends it.
    ending_signal = ended.signal_number;
    return {td::RunEnd::Reason::left, 128 + ended.signal_number};
  }
}

// The trace's last lines: how the run ended and the program's status.
void end_trace(td::TraceFile& trace, const td::RunEnd& end, int status, int ending_signal) {
  if (end.reason == td::RunEnd::Reason::script_ended) trace.script_ended();
  if (!ending_signal) trace.program_exited(status);
  trace.close();
}

// A hosted run's history keeps its join code, its seats and who typed
// which key, so that a host that continues it gives its players their
// seats back.
void keep_hosted_run(td::HistoryWriter& history, td::net::GameHost& host) {
  history.add_join_code(host.code());
  host.keep_seats_with([&history](const td::net::KeptSeat& seat) {
    history.add_seat({seat.player, seat.token_digest});
  });
  host.keep_typists_with([&history](const td::net::TypedKey& typed) {
    history.add_typed({typed.index, typed.player, typed.number});
  });
}

// Keeps the run's history if anything was played, with its summary beside
// it, and says how to play on when the players left a game: only while the
// file still holds the game. False when the game is not kept after all.
bool keep_history(td::HistoryWriter& history, td::LiveSummary& summary, const td::RunEnd& end,
                  std::vector<std::string>& notes) {
  if (history.keys() == 0) {
    history.discard();  // nothing was played: no run to keep
    return true;
  }
  if (history.failure()) return true;  // told as it happened
  if (!history.holds_what_was_written()) {
    notes.push_back(history.path().string() +
                    ": the game is not saved: its file was removed while it was played");
    return false;
  }
  // A summary that cannot be written is made again when the run is listed.
  summary.write_beside(history);
  if (end.reason == td::RunEnd::Reason::left) {
    notes.push_back("the game is saved; play on with: " + std::string(td::program_name) +
                    " --continue " + td::SaveFolder::run_name(history.path()) + "-" +
                    std::to_string(history.games()));
  }
  return true;
}

// The saved game that the option names, if it is given; notes: the runs
// not read whole on the way.
std::optional<td::FoundGame> chosen_game(const std::optional<std::string>& target,
                                         std::vector<std::string>& notes, td::GameWanted wanted) {
  if (!target) return std::nullopt;
  td::ChosenGame chosen = td::find_game(td::SaveFolder::from_environment(), *target, wanted);
  const std::vector<std::string> lines = td::note_lines(chosen.notes);
  notes.insert(notes.end(), lines.begin(), lines.end());
  return std::move(chosen.found);
}

// The watch over the keyboard, when a game is watched; taking over starts
// the run's history from the keys played so far (history: set to it).
td::LayerMaker watching(const td::Options& options, const td::FoundGame& watched, KeysFirst& keys,
                        std::unique_ptr<td::HistoryWriter>& history, td::BranchedHistory& branched,
                        std::vector<std::string>& notes, const td::FailureNotice& notice,
                        td::WatchedKeys*& watch) {
  const std::size_t watched_from = keys.replayed ? keys.replayed->size() : 0;
  td::WatchPlan plan{std::move(*keys.watched), options.watch_speed, nullptr};
  plan.taken_over = [&options, &watched, watched_from, &history, &branched, &notes, &notice,
                     &watch] {
    const std::size_t bytes = watched_from + watch->played();
    const PlayedOnFrom played_on{{watched.saved.name, bytes},
                                 watched.saved.run(),
                                 td::whole_keys_in(watched.keys.first(bytes))};
    history = start_history(options, played_on, notes, notice);
    if (history) branched.branch_into(*history);
    return history != nullptr;
  };
  return td::watch_layer(std::move(plan), watch);
}

Outcome play(const td::Options& options) {
  Outcome outcome;
  const std::optional<td::FoundGame> continued =
      chosen_game(options.continue_game, outcome.notes, td::GameWanted::to_play_on);
  // Watching a table is joining it; watching a saved game plays it back.
  const std::optional<td::FoundGame> watched =
      chosen_game(options.table ? std::nullopt : options.watch_game, outcome.notes,
                  td::GameWanted::with_figures);
  // The run of the continued or watched game is kept (no other run prunes
  // it) until this run holds its keys.
  std::optional<td::RunLock> played_on_run;
  if (continued || watched) played_on_run.emplace((continued ? continued : watched)->saved.run());
  // Before anything is read or written.
  td::refuse_same_files(named_files(options, continued, watched));
  KeysFirst keys = keys_first(options, continued, watched);

  td::WriteFailures failures;
  td::FailureSign sign;
  const td::FailureNotice notice = [&failures, &sign](const std::string& line) {
    failures.report(line);
    sign.tell(line);
  };
  td::TraceFile* trace = nullptr;
  td::RunLog log = open_run_log(options, notice, trace);
  std::optional<RecordFile> record_file;
  if (options.record_file) record_file.emplace(*options.record_file, notice);
  // The other machines, before the frontend takes the screen.
  td::NoticeBoard notices(options);
  // The history outlives the host, which writes its seats into it.
  std::unique_ptr<td::HistoryWriter> history;
  td::LiveSummary summary;
  std::unique_ptr<td::net::GameHost> host;
  std::unique_ptr<td::net::JoinedGame> joined;
  if (options.host) host = td::start_hosting(options, notices, continued ? &*continued : nullptr);
  if (options.join) {
    joined = td::join_game(options, notices);
    if (!joined->history().empty()) keys.replayed = joined->history();
  }

  td::BranchedHistory branched;
  td::WatchedKeys* watch = nullptr;
  td::RunEnd end{};
  const bool window_may_open = !options.frontend || *options.frontend == td::Frontend::sdl;
  td::RememberedWindow window(window_may_open ? td::settings_file_from_environment() : std::nullopt,
                              td::say);
  try {
    td::Frontend chosen{};
    const std::unique_ptr<td::Platform> made =
        td::make_frontend(options.frontend, window.options(options.frontend_options), &chosen);
    td::FailureShown frontend(*made, sign);
    // A line in the middle of the game's screen would spoil it.
    if (chosen == td::Frontend::term) failures.hold();
    td::LayerMaker watch_maker;
    if (watched) {
      watch_maker =
          watching(options, *watched, keys, history, branched, outcome.notes, notice, watch);
    } else {
      history = start_history(options, replayed_game(continued), outcome.notes, notice);
    }
    if (history && host) keep_hosted_run(*history, *host);
    log.history = watched ? static_cast<td::GameEvents*>(&branched) : history.get();
    // A watched game's run may begin at any key: its summary follows the
    // whole game.
    const bool summarised = history || watched;
    if (summarised) log.summary = &summary;
    td::net::JoinedKeys* joined_keys = nullptr;
    td::PlatformStackPlan plan =
        stack_plan(std::move(keys), continued.has_value(), host.get(), joined.get(), joined_keys);
    if (watch_maker) plan.keys_from_elsewhere = std::move(watch_maker);
    if (record_file) plan.sinks.push_back(&*record_file);
    if (watched) plan.sinks.push_back(&branched);
    if (history) plan.sinks.push_back(history.get());
    if (summarised) plan.sinks.push_back(&summary);
    if (host) plan.sinks.push_back(&host->broadcaster());
    td::PlatformStack stack(frontend, std::move(plan));
    std::optional<td::FlushOnLeavingSignals> flush_on_signals;
    // The window's settings are kept on a signal only when it is a window.
    td::SignalFlush* const remembered =
        window.has_file() && chosen == td::Frontend::sdl ? &window : nullptr;
    if (trace || remembered) {
      flush_on_signals.emplace(std::initializer_list<td::SignalFlush*>{trace, remembered});
    }

    try {
      end = run_until_it_ends(stack.top(), log, summary, outcome.ending_signal);
    } catch (const td::KeyScriptError& error) {
      // A key script read as it came is malformed further on, after its
      // keys up to there were played: what was played is kept, and the
      // trace ends as the program does.
      if (record_file) record_file->file().close();
      if (history) history->sync();
      if (trace)
        end_trace(*trace, {td::RunEnd::Reason::left, error.exit_status()}, error.exit_status(), 0);
      throw;
    }
    end_playing_together(host.get(), joined.get(), joined_keys, end, outcome.notes);
    // Every output has its last word before the trace says how the run ends.
    if (record_file) record_file->file().close();
    if (history) history->sync();
    if (trace)
      end_trace(*trace, end, failures.any() ? td::failure_status : end.status,
                outcome.ending_signal);
  } catch (...) {
    failures.release();  // once the terminal is back
    throw;
  }  // the frontend gives the terminal back here
  failures.release();
  if (const auto failure = window.keep()) td::say(*failure);
  const std::vector<std::string> kept = notices.kept();
  outcome.notes.insert(outcome.notes.begin(), kept.begin(), kept.end());
  if (host) outcome.notes.push_back(td::host_summary(host->counts()));
  outcome.status = failures.any() ? td::failure_status : end.status;
  if (history && !keep_history(*history, summary, end, outcome.notes)) {
    outcome.status = td::failure_status;
  }
  return outcome;
}

int run(const td::Options& options) {
  if (options.serve) return td::serve_tables(options);
  if (options.list_saves) return list_saves();
  if (options.report) return write_report(*options.report);
  const Outcome outcome = play(options);
  print_notes(outcome.notes);
  if (outcome.ending_signal != 0) {
    std::signal(outcome.ending_signal, SIG_DFL);
    std::raise(outcome.ending_signal);
  }
  return outcome.status;
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a pipe that nobody reads any more fails as any other write
  // does, and is told; it does not end the program without a word.
  std::signal(SIGPIPE, SIG_IGN);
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
  } catch (const std::exception& error) {
    // Every error that ends the program is told here, in one line.
    td::say(error.what());
    return td::exit_status_of(error);
  }
}
