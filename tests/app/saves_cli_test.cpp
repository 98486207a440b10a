// SPDX-License-Identifier: GPL-3.0-or-later
// Saved games through the real binary: every run saved as it is played,
// listed with --saves, continued with --continue where it was left, and
// charted with --report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "saves/save_folder.hpp"
#include "support/own_state_home.hpp"
#include "support/run_game.hpp"
#include "support/scoped_variable.hpp"

namespace td::testing {
namespace {

// Ann against the computer; her two rounds and the third scoreboard are
// worked out by hand in the whole-game tests.
const std::string two_rounds =
    "k k 1 \"Ann\" Enter y  k k b 3 \"100\" Enter 10:h k k  k k s 3 \"100\" Enter 2:h k k\n";
// Kept apart from two_rounds so that it can follow in the same script or in a continued run.
// two_rounds ends its line, so the two can be joined as they are.
const std::string third_round = "k k h 4:h k k\n";

// A PNG file as --report writes it (8-bit RGBA, no filters), its pixels as
// 0xAARRGGBB.
struct DecodedPng {
  int width = 0;
  int height = 0;
  // Row by row from the top, without the filter byte that starts each row in the file.
  std::vector<std::uint32_t> pixels;
};

// Each byte goes through unsigned char first: where char is signed, a byte from 0x80 up would
// otherwise be extended with ones and spoil the higher bytes. The bytes 00 00 01 2C give 256 + 44
// = 300.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Walks the chunks for the size and the compressed data, inflates the data in one go and repacks
// the pixels. The checks are EXPECTs, so decoding goes on after a failed one, and the caller still
// has to compare the number of pixels with the size.
DecodedPng decode_rgba_png(const std::string& bytes) {
  DecodedPng png;
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  std::string compressed;
  // A chunk is a four-byte length, a four-byte type, the data and a four-byte checksum, so it
  // takes 12 bytes besides its data; the bound lets in a last chunk that has none. The checksums
  // are not compared.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = big_endian(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (type == "IHDR") {
      // The data starts 8 bytes into the chunk: width, height, then one byte each for the bit
      // depth and the colour type, hence the offsets 8, 12, 16 and 17.
      png.width = static_cast<int>(big_endian(bytes, at + 8));
      png.height = static_cast<int>(big_endian(bytes, at + 12));
      EXPECT_EQ(bytes[at + 16], 8) << "bits a channel";
      EXPECT_EQ(bytes[at + 17], 6) << "RGBA";
    }
    // One zlib stream may be split over several IDAT chunks, so the pieces are joined in file
    // order and inflated only after the loop.
    if (type == "IDAT") compressed += bytes.substr(at + 8, length);
    at += 12 + length;
  }
  // One filter byte and then four bytes a pixel: a picture 2 pixels wide has rows of 9 bytes.
  const std::size_t row = 1 + 4 * static_cast<std::size_t>(png.width);
  std::string raw(row * static_cast<std::size_t>(png.height), '\0');
  // Goes in as the room in raw and comes back as the length inflated. A stream that needs more
  // room than the header's size gives is an error, not Z_OK.
  uLongf size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                       reinterpret_cast<const Bytef*>(compressed.data()),
                       static_cast<uLong>(compressed.size())),
            Z_OK);
  for (int y = 0; y < png.height; ++y) {
    const std::size_t start = row * static_cast<std::size_t>(y);
    // Only with filter type 0 are the bytes the pixels themselves; with another type they would be
    // differences from neighbouring bytes, and the colours read below would be wrong.
    EXPECT_EQ(raw[start], 0) << "no filter";
    for (int x = 0; x < png.width; ++x) {
      const std::size_t at = start + 1 + 4 * static_cast<std::size_t>(x);
      const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(raw[at + i]); };
      // The file has the order R, G, B, A, and alpha moves to the top: opaque red, FF 00 00 FF,
      // becomes 0xFFFF0000.
      png.pixels.push_back(static_cast<std::uint32_t>(byte(3)) << 24 |
                           static_cast<std::uint32_t>(byte(0)) << 16 |
                           static_cast<std::uint32_t>(byte(1)) << 8 | byte(2));
    }
  }
  return png;
}

// Every test saves into a folder of its own.
class Saves : public OwnStateHome {
 protected:
  // Read from the folder again at each call, so a list taken before a run does not show what that
  // run added or pruned. The tests count on the newest being first and the oldest last.
  std::vector<std::filesystem::path> runs() const { return SaveFolder(saves()).runs(); }

  // A saved headless run of the script.
  GameRun play_saved(const std::string& script) {
    // The status is left to the caller, because it depends on the script: one that ends in Ctrl-X
    // gives 3, one that simply runs out gives 0.
    return run_binary(dir,
                      {"--headless", "--save", "--keys", dir.write("play.keys", script).string()});
  }
  // The first line of --saves.
  std::string newest_listed() {
    // Asks the binary itself, so it also leaves behind whatever --saves writes in the folder; a
    // test that cares about that has to call it before adding further runs.
    const GameRun listed = run_binary(dir, {"--saves"});
    EXPECT_EQ(listed.status, 0) << listed.stderr_text;
    return listed.stdout_text.substr(0, listed.stdout_text.find('\n'));
  }
  // A listed line starts with the game's name, which holds no spaces: a run's name, a dash and the
  // number of the game within that run.
  static std::string name_of(const std::string& listed) {
    return listed.substr(0, listed.find(' '));
  }
};

// Ctrl-X leaves a game unfinished, which the binary tells apart with status 3. The line on
// standard error must name the game exactly as --continue takes it, and "-1" is the first game of
// the run.
TEST_F(Saves, ALeftGameIsSavedListedAndPlaysOnAsIfNeverLeft) {
  const GameRun left = play_saved(two_rounds + "Ctrl-X");
  EXPECT_EQ(left.status, 3);
  ASSERT_EQ(runs().size(), 1u);
  const std::string run = SaveFolder::run_name(runs().front());
  EXPECT_EQ(left.stderr_text,
            "tickertape-duel: the game is saved; play on with: tickertape-duel "
            "--continue " +
                run + "-1\n");

  const std::string listed = newest_listed();
  EXPECT_EQ(name_of(listed), run + "-1");
  EXPECT_NE(listed.find("2 rounds played  Ann $4,975.00, Computer $5,894.50"), std::string::npos)
      << listed;

  // Continued, then the third round: the same trace as the game never left.
  const auto more = dir.write("more.keys", third_round);
  const auto continued_trace = dir.path() / "continued.txt";
  // No --save here, which is why the folder still holds a single run at the end. The trace has to
  // cover the replayed rounds as well as the new one, or it could not equal that of the whole
  // game.
  const GameRun continued = run_binary(dir, {"--headless", "--continue", run + "-1", "--keys",
                                             more.string(), "--trace", continued_trace.string()});
  EXPECT_EQ(continued.status, 0) << continued.stderr_text;
  // The uninterrupted game gets a folder of its own, so its files stay apart from those of the
  // continued one.
  TempDir whole_dir;
  const GameRun whole = run_headless(whole_dir, two_rounds + third_round);
  EXPECT_EQ(read_file(continued_trace), read_file(whole_dir.path() / "trace.txt"));
  EXPECT_EQ(runs().size(), 1u) << "the headless runner saves only when asked";
}

// Esc starts another game within the same run, so one saved file holds two games, listed with the
// endings -1 and -2.
TEST_F(Saves, AGameRestartedByEscContinuesFromBeforeTheEsc) {
  play_saved(two_rounds + "Esc k k 2 \"Bo\" Enter \"Cy\" Enter n");
  const std::string run = SaveFolder::run_name(runs().front());
  const GameRun listed = run_binary(dir, {"--saves"});
  // The space after the number keeps "-1" from matching a longer number such as "-10".
  EXPECT_NE(listed.stdout_text.find(run + "-1 "), std::string::npos) << listed.stdout_text;
  EXPECT_NE(listed.stdout_text.find(run + "-2 "), std::string::npos) << listed.stdout_text;

  // The first game's replay ends at the wait where the Esc came: its last
  // screen is the one the original run showed there.
  GameRun first = run_binary(
      dir, {"--headless", "--continue", run + "-1", "--screens", (dir.path() / "first").string()});
  EXPECT_EQ(first.status, 0) << first.stderr_text;
  first.screens_dir = dir.path() / "first";
  TempDir original_dir;
  const GameRun original = run_headless(original_dir, two_rounds + "Esc");
  // Ends as the number of the last screen in an unbroken row: with screens up to 7 it stops at 7,
  // since 8 is missing.
  int last = 0;
  while (first.has_screen(last + 1)) ++last;
  // The same number fits both runs only because they play the same keys up to the Esc, and so show
  // the same screens in the same order.
  EXPECT_EQ(first.screen_text(last), original.screen_text(last));
  // In the original run the Esc came at that wait: the next is the opening text.
  ASSERT_TRUE(original.has_screen(last + 1));
  EXPECT_NE(original.screen_text(last + 1)[1].find("T I C K E R T A P E"), std::string::npos);
}

TEST_F(Saves, ListingAnEmptyFolderSaysSo) {
  // Listing nothing is a success, while asking to continue when there is nothing, or by an unknown
  // name, is status 2.
  const GameRun listed = run_binary(dir, {"--saves"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.stdout_text, "No saved games yet in " + saves().string() + ".\n");
  const GameRun nothing = run_binary(dir, {"--headless", "--continue"});
  EXPECT_EQ(nothing.status, 2);
  EXPECT_EQ(nothing.stderr_text, "tickertape-duel: there is no saved game to continue yet\n");
  const GameRun unknown = run_binary(dir, {"--headless", "--continue", "20000101-000000-1-1"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.stderr_text.find("no saved game called \"20000101-000000-1-1\""),
            std::string::npos);
}

// 55 old runs and the one played make 56, six more than are kept. The six oldest, seconds 00 to
// 05, have to go, which leaves 20200101-000006-1 as the last in the list.
TEST_F(Saves, OnlyTheNewestFiftyRunsAreKept) {
  std::filesystem::create_directories(saves());
  for (int k = 0; k < 55; ++k) {
    char name[64];
    // Two digits keep the order of the names the same as the order of k.
    std::snprintf(name, sizeof name, "20200101-0000%02d-1.keys", k);
    std::ofstream(saves() / name) << "# an old run\nk k 1 \"A\" Enter y\n";
  }
  play_saved(two_rounds);
  const auto kept = runs();
  ASSERT_EQ(kept.size(), SaveFolder::runs_kept);
  EXPECT_EQ(SaveFolder::run_name(kept.back()), "20200101-000006-1") << "the oldest go first";
  // The new run is named after the present time, so it must not be one of the 2020 names.
  EXPECT_NE(SaveFolder::run_name(kept.front()).substr(0, 4), "2020");
}

TEST_F(Saves, AHistoryCutOffInsideItsLastLineLoadsUpToTheLineBefore) {
  play_saved(two_rounds);
  const auto run = runs().front();
  // No newline follows, as when a run dies in the middle of a write. Only this line may be lost:
  // the two rounds before it still count, and the warning does not change the status.
  std::ofstream(run, std::ios::app) << "12:0x1";  // written in part when the run ended
  const GameRun listed = run_binary(dir, {"--saves"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.stderr_text.find("the last line was written in part"), std::string::npos);
  EXPECT_NE(listed.stdout_text.find("2 rounds played  Ann $4,975.00"), std::string::npos)
      << listed.stdout_text;
}

// One unreadable run must not hide the others: it gets a line on standard error with its path,
// line and word, the good run is still listed, and the status stays 0.
TEST_F(Saves, ARunThatIsNotAKeyScriptIsToldAndLeftOut) {
  play_saved(two_rounds);
  const auto broken = saves() / "20200101-000000-1.keys";
  std::ofstream(broken) << "k Foo\n";
  const GameRun listed = run_binary(dir, {"--saves"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.stderr_text, "tickertape-duel: " + broken.string() +
                                    ":1: \"Foo\": not a key: use one character, a \"string\", "
                                    "0xHH or a key name (this run is left out)\n");
  EXPECT_NE(listed.stdout_text.find("2 rounds played  Ann $4,975.00"), std::string::npos)
      << listed.stdout_text;
  EXPECT_EQ(listed.stdout_text.find("20200101"), std::string::npos) << listed.stdout_text;
}

TEST_F(Saves, AKeyScriptEndingInCtrlXContinuesAtTheWaitBeforeIt) {
  // Given to --continue by its path, not as the name of a game in the save folder.
  const auto recorded = dir.write("recorded.keys", two_rounds + "Ctrl-X");
  const auto trace = dir.path() / "trace.txt";
  const GameRun continued =
      run_binary(dir, {"--headless", "--continue", recorded.string(), "--trace", trace.string()});
  // If the closing Ctrl-X were replayed too, the run would leave the game again and end with
  // status 3.
  EXPECT_EQ(continued.status, 0) << "the replay does not leave: " << continued.stderr_text;
  const std::string text = read_file(trace);
  // "end\n" is 4 characters and "exit 0\n" is 7, so the last 11 are compared.
  EXPECT_EQ(text.substr(text.size() - 11), "end\nexit 0\n");
}

TEST_F(Saves, TheReportChartsEveryRoundOfTheGame) {
  play_saved(two_rounds + third_round);
  const std::string game = name_of(newest_listed());
  const auto svg = dir.path() / "chart.svg";
  const GameRun report = run_binary(dir, {"--report", game, svg.string()});
  EXPECT_EQ(report.status, 0) << report.stderr_text;
  const std::string text = read_file(svg);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // file begins with "<svg".
  ASSERT_EQ(text.rfind("<svg", 0), 0u);
  EXPECT_NE(text.find("<title>Round 3: "), std::string::npos);
  // Together with the check above, this shows that the chart stops at the last round played.
  EXPECT_EQ(text.find("<title>Round 4: "), std::string::npos);
  // The chart is written under a temporary name first; none may be left once it is done.
  EXPECT_FALSE(std::filesystem::exists(svg.string() + ".part"));
  // The players and the rounds played, counted as --saves counts them.
  EXPECT_NE(text.find(">Ann and Computer, "), std::string::npos);
  const std::string listed = newest_listed();
  EXPECT_NE(listed.find("  3 rounds played  "), std::string::npos) << listed;
  EXPECT_NE(text.find(": 3 rounds played, last played "), std::string::npos);

  // The folder for the chart is missing, which is a failure to write, status 1, and not a wrong
  // use of the options, status 2.
  const GameRun unwritable =
      run_binary(dir, {"--report", game, (dir.path() / "no such folder" / "c.svg").string()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(
      unwritable.stderr_text.find("/c.svg: cannot write the chart: No such file or directory"),
      std::string::npos)
      << unwritable.stderr_text;
}

// The PNG of a chart: the SVG's picture at its size, in more than one
// colour, written whole; in a build without librsvg, one line saying so.
TEST_F(Saves, TheReportWritesAPngOfTheSameChart) {
  play_saved(two_rounds + third_round);
  const std::string game = name_of(newest_listed());
  const auto svg = dir.path() / "chart.svg";
  ASSERT_EQ(run_binary(dir, {"--report", game, svg.string()}).status, 0);
  // The capitals are deliberate input: the ending has to be recognised whatever its case.
  const auto png = dir.path() / "chart.PNG";
  // librsvg's fonts (fontconfig) keep their caches to the end.
  const GameRun report = [&] {
    // Declared inside the lambda so that it lives for this one run and the later ones keep their
    // leak check.
    const ScopedVariable leaks_kept("ASAN_OPTIONS", "detect_leaks=0");
    return run_binary(dir, {"--report", game, png.string()});
  }();
  // Fixed when the binary is built, so a given build can go through only one of the two halves of
  // this test. Without PNG support the request is refused before a file is made.
  if (!TD_CHART_PNG_BUILT_IN) {
    EXPECT_EQ(report.status, 2);
    EXPECT_EQ(report.stderr_text,
              "tickertape-duel: --report: this build cannot write PNG charts (librsvg2-dev was "
              "missing when it was built); write an .svg instead\n");
    EXPECT_FALSE(std::filesystem::exists(png));
    return;
  }
  ASSERT_EQ(report.status, 0) << report.stderr_text;
  EXPECT_FALSE(std::filesystem::exists(png.string() + ".part"));
  const DecodedPng picture = decode_rgba_png(read_file(png));
  const std::string text = read_file(svg);
  const auto attribute = [&](const std::string& name) {
    // Takes the first match in the text and skips the name, the equals sign and the quote: for
    // width="640" it reads up to the next quote and gives 640. The size therefore has to stand in
    // the opening element, ahead of any attribute whose name merely ends the same way, such as
    // stroke-width.
    const auto at = text.find(name + "=\"") + name.size() + 2;
    return std::stoi(text.substr(at, text.find('"', at) - at));
  };
  EXPECT_EQ(picture.width, attribute("width"));
  EXPECT_EQ(picture.height, attribute("height"));
  // The decoder goes on after errors, so this is what stops the test before it judges the colours
  // of a picture of the wrong size.
  ASSERT_EQ(picture.pixels.size(),
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  std::set<std::uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
  EXPECT_GT(colours.size(), 10u) << "lines, texts and the page";
  // The page is white, and the white is most of it.
  const auto white = static_cast<std::size_t>(
      std::count(picture.pixels.begin(), picture.pixels.end(), 0xFFFFFFFFu));
  // The value counted is opaque white, so a page left transparent would fail here; the upper bound
  // below rules out a blank page.
  EXPECT_GT(white, picture.pixels.size() / 2);
  EXPECT_LT(white, picture.pixels.size());
}

// Runs made by hand, as a history writes them: the header records the start.
void write_runs(const std::filesystem::path& folder, const char* stamp_format, int count,
                const char* header_format) {
  // Needed when no game has been saved yet and the folder is not there; an existing one is left as
  // it is.
  std::filesystem::create_directories(folder);
  for (int k = 0; k < count; ++k) {
    char name[64];
    char header[64];
    // Both formats must take exactly one int. The callers put k in as seconds with two digits, so
    // counts have to stay within 60 for the stamps to be real times.
    std::snprintf(name, sizeof name, stamp_format, k);
    std::snprintf(header, sizeof header, header_format, k);
    std::ofstream(folder / name) << "# Tickertape Duel run of " << header
                                 << " (a key script)\nk k 1 \"A\" Enter y\n";
  }
}

// A clock behind the runs already saved: they are named and recorded later
// than the run made now, which is the oldest by its recorded start, yet is
// never pruned as it is made, nor is the game it continues.
struct ClockBehind {
  const char* name;
  int ahead;            // runs named (and maybe recorded) in 2099
  bool ahead_recorded;  // whether they record their start, or only their names tell it
  bool continues;       // the run continues a game saved now, before the runs ahead
  std::size_t kept;     // runs in the folder afterwards
  int ahead_gone;       // how many of the runs ahead were pruned: the oldest
};

// Saves is already a test fixture, so only the parameter part is added; TestWithParam would bring
// in a second fixture base.
class SavesWithTheClockBehind : public Saves, public ::testing::WithParamInterface<ClockBehind> {};

// Sets up the folder in the order the case describes, makes one run with the present clock and
// then looks at which files are left. Pruning by age alone would remove that very run, or the one
// it continues, because all the others claim to be from 2099.
TEST_P(SavesWithTheClockBehind, KeepTheRunJustMadeAndTheGameItContinues) {
  const ClockBehind& clock = GetParam();
  std::filesystem::path continued;
  if (clock.continues) {
    // Saved before the later runs are put there, so nothing can be pruned yet and the folder holds
    // just this run.
    play_saved(two_rounds + "Ctrl-X");
    ASSERT_EQ(runs().size(), 1u);
    continued = runs().front();
  }
  if (clock.ahead_recorded) {
    write_runs(saves(), "20990101-0000%02d-1.keys", clock.ahead, "2099-01-01 00:00:%02d");
  } else {
    // Without the header line, the time in the name is all there is to order these runs by.
    std::filesystem::create_directories(saves());
    for (int k = 0; k < clock.ahead; ++k) {
      char name[64];
      std::snprintf(name, sizeof name, "20990101-0000%02d-1.keys", k);
      std::ofstream(saves() / name) << "k k 1 \"A\" Enter y\n";
    }
  }
  const GameRun played = clock.continues
                             ? run_binary(dir, {"--headless", "--save", "--continue",
                                                SaveFolder::run_name(continued) + "-1", "--keys",
                                                dir.write("more.keys", third_round).string()})
                             : play_saved(two_rounds);
  EXPECT_EQ(played.status, 0) << played.stderr_text;
  // Pruning is not reported, and neither script ends in Ctrl-X, so there is no line about a saved
  // game either.
  EXPECT_EQ(played.stderr_text, "");
  const auto kept = runs();
  EXPECT_EQ(kept.size(), clock.kept);
  std::vector<std::filesystem::path> of_now;
  for (const auto& run : kept) {
    // Runs made during the test carry the present year, so whatever is not named 2099 is the new
    // run or the one it continues.
    if (SaveFolder::run_name(run).substr(0, 4) != "2099") of_now.push_back(run);
  }
  ASSERT_EQ(of_now.size(), clock.continues ? 2u : 1u) << "the run just made stays";
  if (clock.continues) {
    EXPECT_NE(std::find(of_now.begin(), of_now.end(), continued), of_now.end())
        << "the continued game stays";
  }
  for (int k = 0; k < clock.ahead; ++k) {
    char name[64];
    std::snprintf(name, sizeof name, "20990101-0000%02d-1.keys", k);
    // The seconds in the name rise with k, so the pruned ones are the lowest: with ahead_gone at
    // 2, seconds 00 and 01 are gone and 02 onwards remain.
    EXPECT_EQ(std::filesystem::exists(saves() / name), k >= clock.ahead_gone) << name;
  }
  // A new game's run holds the game: it is listed.
  if (!clock.continues) {
    const GameRun listed = run_binary(dir, {"--saves"});
    EXPECT_NE(listed.stdout_text.find(SaveFolder::run_name(of_now.front()) + "-1  "),
              std::string::npos)
        << listed.stdout_text;
  }
}

// The numbers follow from a limit of 50. Fifty ahead and the new run make 51, so one goes; with a
// continued game it is 52, so two go, both from the runs ahead. Forty-nine and one just fit, and
// ten, the new run and the continued one make 12 with nothing pruned.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavesWithTheClockBehind,
    ::testing::Values(
        ClockBehind{"fifty_ahead", 50, true, false, SaveFolder::runs_kept, 1},
        ClockBehind{"fifty_ahead_by_their_names_alone", 50, false, false, SaveFolder::runs_kept, 1},
        ClockBehind{"fifty_ahead_and_a_continued_game", 50, true, true, SaveFolder::runs_kept, 2},
        ClockBehind{"fifty_ahead_by_their_names_and_a_continued_game", 50, false, true,
                    SaveFolder::runs_kept, 2},
        ClockBehind{"forty_nine_ahead", 49, true, false, SaveFolder::runs_kept, 0},
        ClockBehind{"ten_ahead_and_a_continued_game", 10, true, true, 12, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// Once the game is continued the folder has 52 runs, and the continued one is the oldest of them.
// Pruning has to pass over it and take two others, or the new run would go on from a file that is
// gone.
TEST_F(Saves, TheOldestGameContinuedAmongFiftyNewerRunsIsNeverPruned) {
  play_saved(two_rounds + "Ctrl-X");
  const auto oldest = runs().front();
  const std::string game = SaveFolder::run_name(oldest) + "-1";
  write_runs(saves(), "20990101-0000%02d-1.keys", 50, "2099-01-01 00:00:%02d");
  // Ends in Ctrl-X so that the binary prints the line naming the saved game, which is taken apart
  // below.
  const auto more = dir.write("more.keys", third_round + "Ctrl-X");
  const GameRun continued =
      run_binary(dir, {"--headless", "--save", "--continue", game, "--keys", more.string()});
  EXPECT_EQ(continued.status, 3) << continued.stderr_text;
  const auto kept = runs();
  EXPECT_EQ(kept.size(), SaveFolder::runs_kept);
  EXPECT_NE(std::find(kept.begin(), kept.end(), oldest), kept.end()) << "the continued run stays";
  const std::string said = continued.stderr_text;
  // The name is the last word of the message: start after the last space and drop the newline. For
  // "go x-1\n", 7 characters with that space at 2, it takes 7 - 2 - 2 = 3 characters from position
  // 3, "x-1".
  const std::string name = said.substr(said.rfind(' ') + 1, said.size() - said.rfind(' ') - 2);
  const GameRun again = run_binary(dir, {"--headless", "--continue", name});
  EXPECT_EQ(again.status, 0) << "the saved line names a game that is there: " << again.stderr_text;
}

TEST_F(Saves, AStateFolderThatIsAFileIsOneLineAndAFailure) {
  const auto file = dir.write("a file", "not a folder\n");
  // The save folder would now lie beneath a regular file, so the system answers "Not a directory".
  // That is a failure and must not be taken for a folder with no games yet.
  state_home.set(file.string());
  // Listing, continuing and charting all read the save folder, and each has to give the same
  // single line and nothing on standard output.
  for (const std::vector<std::string>& asked :
       {std::vector<std::string>{"--saves"}, std::vector<std::string>{"--headless", "--continue"},
        std::vector<std::string>{"--report", "x", (dir.path() / "c.svg").string()}}) {
    SCOPED_TRACE(asked.front());
    const GameRun run = run_binary(dir, asked);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.stderr_text, "tickertape-duel: " + (file / "tickertape-duel").string() +
                                   ": cannot read the saved games: Not a directory\n");
    EXPECT_EQ(run.stdout_text, "");
  }
}

TEST_F(Saves, ALinkAmongTheRunsIsNotFollowed) {
  play_saved(two_rounds);
  const auto elsewhere = dir.write("elsewhere", "the first line of someone else's file\n");
  // The link has a run's name and its target is no key script. Were it followed, a word from the
  // target could be quoted in an error line, which is why standard error has to be empty as well.
  std::filesystem::create_symlink(elsewhere, saves() / "20200101-000000-1.keys");
  const GameRun listed = run_binary(dir, {"--saves"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.stderr_text, "");
  EXPECT_EQ(listed.stdout_text.find("20200101"), std::string::npos) << listed.stdout_text;
  EXPECT_EQ(split_lines(listed.stdout_text).size(), 1u) << listed.stdout_text;
}

// What may be where the chart goes that is no file to replace.
struct NotAFile {
  const char* name;
  // A plain function pointer, so the lambdas given for it cannot capture anything and get the path
  // as their argument.
  void (*make)(const std::filesystem::path& target);
};

class ReportInto : public Saves, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(ReportInto, WhatIsNotARegularFileIsRefusedWithOneLineAndStays) {
  play_saved(two_rounds);
  const auto target = dir.path() / "chart.svg";
  GetParam().make(target);
  // Looks at the entry itself without following it, so that a link replaced by a regular file
  // shows up as a change of type.
  const auto before = std::filesystem::symlink_status(target).type();
  const GameRun report = run_binary(dir, {"--report", name_of(newest_listed()), target.string()});
  EXPECT_EQ(report.status, 1);
  EXPECT_EQ(report.stderr_text, "tickertape-duel: " + target.string() +
                                    ": cannot write the chart: it is there and is not a regular "
                                    "file\n");
  EXPECT_EQ(std::filesystem::symlink_status(target).type(), before);
}

// Gives each case its name in the test's title; gtest allows only letters, digits and underscores
// there.
std::string case_name(const ::testing::TestParamInfo<NotAFile>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Targets, ReportInto,
                         ::testing::Values(NotAFile{"a_pipe",
                                                    [](const std::filesystem::path& target) {
                                                      ::mkfifo(target.c_str(), 0600);
                                                    }},
                                           NotAFile{"a_device",
                                                    [](const std::filesystem::path& target) {
                                                      // The device is reached through a link, since making
                                                      // a device node takes special rights. Replacing the
                                                      // link with a chart would be the failure here.
                                                      std::filesystem::create_symlink("/dev/null",
                                                                                      target);
                                                    }},
                                           NotAFile{"a_folder",
                                                    [](const std::filesystem::path& target) {
                                                      std::filesystem::create_directory(target);
                                                    }}),
                         case_name);

// Plants links under the chart's and the first screen's names with .part added. Opening such a
// name and following it would overwrite the victim; the outputs must still come out as regular
// files of their own.
TEST_F(Saves, ALinkWhereTheOldTemporaryWentIsNotFollowed) {
  play_saved(two_rounds);
  const auto victim = dir.write("victim", "untouched\n");
  const auto svg = dir.path() / "out.svg";
  std::filesystem::create_symlink(victim, svg.string() + ".part");
  const auto screens = dir.path() / "screens";
  std::filesystem::create_directory(screens);
  std::filesystem::create_symlink(victim, screens / "00000.png.part");
  EXPECT_EQ(run_binary(dir, {"--report", name_of(newest_listed()), svg.string()}).status, 0);
  const auto keys = dir.write("k.keys", "k k");
  EXPECT_EQ(run_binary(dir, {"--headless", "--keys", keys.string(), "--screens", screens.string()})
                .status,
            0);
  EXPECT_EQ(read_file(victim), "untouched\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(svg)));
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(screens / "00000.png")));
}

TEST_F(Saves, ASaveFolderMadeReadOnlyByItsOwnerStaysSo) {
  play_saved(two_rounds);
  // The owner may list and enter the folder but not create files in it, so the runs played below
  // cannot be saved unless the mode is changed.
  const auto read_only = std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec;
  std::filesystem::permissions(saves(), read_only);
  const auto linked = dir.path() / "linked-state";
  std::filesystem::create_directory(linked);
  // A second state folder whose save folder is a link to the same place, so the mode is checked
  // for both ways of reaching it.
  std::filesystem::create_directory_symlink(saves(), linked / "tickertape-duel");
  for (const auto& state : {dir.path() / "state", linked}) {
    state_home.set(state.string());
    // The result is ignored on purpose: whether the run could be saved is not the question, only
    // whether the folder's mode was touched.
    play_saved(two_rounds);
    EXPECT_EQ(std::filesystem::status(saves()).permissions() & std::filesystem::perms::all,
              read_only)
        << state;
  }
  // Files in a folder without write permission cannot be removed by an ordinary user, so the right
  // is given back for the clean-up.
  std::filesystem::permissions(saves(), std::filesystem::perms::owner_all);
}

// Each --save --continue adds a run that goes on from an earlier one, and the whole chain has to
// show as one line. The first sitting plays two rounds and the second adds one; the last leaves at
// once, so it raises the sittings to 3 while the rounds stay at 3.
TEST_F(Saves, AContinuedGameIsOneLineAtItsNewestStateWithItsSittings) {
  play_saved(two_rounds + "Ctrl-X");
  const std::string first = name_of(newest_listed());
  struct Sitting {
    std::string keys;
    const char* listed;  // what the one line says after it
  };
  const Sitting sittings[] = {
      {third_round + "Ctrl-X", "  3 rounds played in 2 sittings  Ann "},
      {"Ctrl-X", "  3 rounds played in 3 sittings  Ann "},
  };
  for (const Sitting& sitting : sittings) {
    SCOPED_TRACE(sitting.listed);
    const auto more = dir.write("more.keys", sitting.keys);
    // The name is asked for again each time round, so that every sitting follows the one before it
    // and not the first.
    const GameRun continued = run_binary(dir, {"--headless", "--save", "--continue",
                                               name_of(newest_listed()), "--keys", more.string()});
    EXPECT_EQ(continued.status, 3) << continued.stderr_text;
    const GameRun listed = run_binary(dir, {"--saves"});
    const auto lines = split_lines(listed.stdout_text);
    ASSERT_EQ(lines.size(), 1u) << listed.stdout_text;
    EXPECT_NE(lines[0].find(sitting.listed), std::string::npos) << lines[0];
  }
  // The first sitting is still there to play on from where it was left.
  const GameRun again = run_binary(dir, {"--headless", "--continue", first});
  EXPECT_EQ(again.status, 0) << again.stderr_text;
}

TEST_F(Saves, AGameContinuedByNameReplaysNoOtherRun) {
  play_saved(two_rounds + "Ctrl-X");
  // Has to come before the two runs below are added: --saves would look at them too, and the check
  // for summaries at the end would then prove nothing.
  const std::string game = name_of(newest_listed());
  // Two more runs, neither summarised yet: one that is no key script, one
  // that holds a game.
  std::ofstream(saves() / "20200101-000000-1.keys") << "k Foo\n";
  std::ofstream(saves() / "20200101-000001-1.keys") << "k k 1 \"A\" Enter y\n";
  const auto more = dir.write("more.keys", third_round);
  for (const std::vector<std::string>& asked :
       {std::vector<std::string>{"--headless", "--continue", game, "--keys", more.string()},
        std::vector<std::string>{"--report", game, (dir.path() / "c.svg").string()}}) {
    SCOPED_TRACE(asked[1]);
    const GameRun run = run_binary(dir, asked);
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_EQ(run.stderr_text, "") << "the run that is no key script was not read";
    // A run that has been replayed leaves a hidden summary beside it, named after its file, so a
    // missing summary shows that the run was not replayed.
    for (const char* other :
         {".20200101-000000-1.keys.summary", ".20200101-000001-1.keys.summary"}) {
      EXPECT_FALSE(std::filesystem::exists(saves() / other)) << other << " was replayed";
    }
  }
}

}  // namespace
}  // namespace td::testing
