// What the terminal can show: its colours from terminfo, COLORTERM and
// TERM; its pictures from its answers to the frontend's questions.
#include "platform/term/term_caps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace td {
namespace {

struct DepthCase {
  const char* what;
  TermDescription description;
  ColourDepth wanted;
};

TermDescription entry(const char* term, int colours, bool rgb = false, const char* colorterm = "") {
  return {term, colorterm, true, colours, rgb};
}
TermDescription no_entry(const char* term, const char* colorterm = "") {
  return {term, colorterm, false, -1, false};
}

TEST(TermCaps, TheColourDepthComesFromTheTerminalsDescription) {
  const std::vector<DepthCase> cases = {
      {"COLORTERM=truecolor", entry("xterm", 8, false, "truecolor"), ColourDepth::truecolor},
      {"COLORTERM=24bit", no_entry("screen", "24bit"), ColourDepth::truecolor},
      {"COLORTERM of another kind counts for nothing", entry("xterm", 8, false, "yes"),
       ColourDepth::ansi8},
      {"terminfo's RGB flag", entry("xterm-direct", 256, true), ColourDepth::truecolor},
      {"terminfo with 2^24 colours", entry("xterm-direct2", 1 << 24), ColourDepth::truecolor},
      {"terminfo with 256 colours", entry("xterm-256color", 256), ColourDepth::indexed256},
      {"terminfo with 88 colours", entry("rxvt-88color", 88), ColourDepth::ansi16},
      {"terminfo with 16 colours", entry("xterm-16color", 16), ColourDepth::ansi16},
      {"the Linux console: 8", entry("linux", 8), ColourDepth::ansi8},
      {"tmux's screen: 8", entry("screen", 8), ColourDepth::ansi8},
      {"no colours at all still gets 8", entry("vt100", -1), ColourDepth::ansi8},
      {"no entry: *-direct", no_entry("foot-direct"), ColourDepth::truecolor},
      {"no entry: *-256color", no_entry("alacritty-256color"), ColourDepth::indexed256},
      {"no entry: *-16color", no_entry("rxvt-16color"), ColourDepth::ansi16},
      {"no entry: linux", no_entry("linux"), ColourDepth::ansi8},
      {"no entry: a vt", no_entry("vt220"), ColourDepth::ansi8},
      {"no entry: dumb", no_entry("dumb"), ColourDepth::ansi8},
      {"no entry, no TERM", no_entry(""), ColourDepth::ansi8},
      {"no entry: another name, as xterm", no_entry("wezterm"), ColourDepth::ansi16},
  };
  for (const DepthCase& c : cases) {
    EXPECT_EQ(colour_depth(c.description), c.wanted)
        << c.what << ": " << colour_depth_name(colour_depth(c.description));
  }
}

TEST(TermCaps, GraphicsAreNamedAsOnTheCommandLine) {
  for (const Graphics g :
       {Graphics::automatic, Graphics::sixel, Graphics::kitty, Graphics::blocks}) {
    EXPECT_EQ(graphics_by_name(graphics_name(g)), g) << graphics_name(g);
  }
  for (const char* name : {"", "Sixel", "auto ", "iterm"}) {
    EXPECT_FALSE(graphics_by_name(name).has_value()) << name;
  }
}

TEST(TermCaps, TheQuestionsEndWithTheDeviceAttributes) {
  const std::string questions = probe_questions();
  EXPECT_EQ(questions.find("\x1b[16t"), 0u);
  EXPECT_NE(questions.find("\x1b_Gi=31,"), std::string::npos);
  EXPECT_EQ(questions.substr(questions.size() - 3), "\x1b[c");
}

struct AnswerCase {
  const char* what;
  std::string bytes;
  bool device_attributes;
  bool sixel;
  bool kitty;
  CellPixels cell;
  std::string typed;
};

TEST(TermCaps, TheAnswersAreReadOutOfWhatTheTerminalSent) {
  const std::vector<AnswerCase> cases = {
      {"xterm -ti vt340: sixel, no cell size",
       "\x1b[?63;1;2;4;6;9;15;16;22;28c",
       true,
       true,
       false,
       {},
       ""},
      {"a VT220 without graphics", "\x1b[?62;1;2;6;9;15;22c", true, false, false, {}, ""},
      {"kitty: the query, the cell size, the attributes",
       "\x1b_Gi=31;OK\x1b\\\x1b[6;21;10t\x1b[?62;c",
       true,
       false,
       true,
       {10, 21},
       ""},
      {"an error to the kitty query",
       "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c",
       true,
       false,
       false,
       {},
       ""},
      {"foot: sixel and the cell size",
       "\x1b[6;18;9t\x1b[?62;4;22c",
       true,
       true,
       false,
       {9, 18},
       ""},
      {"tmux: its own attributes only", "\x1b[?1;2c", true, false, false, {}, ""},
      {"the attributes still to come", "\x1b[6;20;10t", false, false, false, {10, 20}, ""},
      {"the attributes cut short",
       "\x1b[6;20;10t\x1b[?62;4",
       false,
       false,
       false,
       {10, 20},
       "\x1b[?62;4"},
      {"keys typed meanwhile are kept",
       "ab\x1b[A\x1b[?62c\r",
       true,
       false,
       false,
       {},
       "ab\x1b[A\r"},
      {"a cell size past belief is none",
       "\x1b[6;0;10t\x1b[6;20;5000t\x1b[?62c",
       true,
       false,
       false,
       {},
       ""},
      {"a sixel attribute among bigger numbers", "\x1b[?64;44;4c", true, true, false, {}, ""},
      {"no sixel in 14 or 40", "\x1b[?64;14;40c", true, false, false, {}, ""},
  };
  for (const AnswerCase& c : cases) {
    const ProbeAnswers got = read_probe_answers(c.bytes);
    EXPECT_EQ(got.device_attributes, c.device_attributes) << c.what;
    EXPECT_EQ(got.sixel, c.sixel) << c.what;
    EXPECT_EQ(got.kitty, c.kitty) << c.what;
    EXPECT_EQ(got.cell, c.cell) << c.what;
    EXPECT_EQ(got.typed, c.typed) << c.what;
  }
}

struct ChoiceCase {
  const char* what;
  Graphics requested;
  bool sixel;
  bool kitty;
  CellPixels cell;
  Graphics wanted;
  bool note;
};

TEST(TermCaps, ThePicturesAreDrawnWithWhatTheTerminalShows) {
  const CellPixels cell{10, 20};
  const std::vector<ChoiceCase> cases = {
      {"auto: kitty first", Graphics::automatic, true, true, cell, Graphics::kitty, false},
      {"auto: sixel", Graphics::automatic, true, false, cell, Graphics::sixel, false},
      {"auto: neither, blocks without a word", Graphics::automatic, false, false, cell,
       Graphics::blocks, false},
      {"auto: no cell size, blocks and why",
       Graphics::automatic,
       true,
       false,
       {},
       Graphics::blocks,
       true},
      {"sixel asked for, though not answered", Graphics::sixel, false, false, cell, Graphics::sixel,
       false},
      {"kitty asked for over sixel", Graphics::kitty, true, false, cell, Graphics::kitty, false},
      {"kitty asked for without a cell size",
       Graphics::kitty,
       false,
       true,
       {},
       Graphics::blocks,
       true},
      {"blocks asked for", Graphics::blocks, true, true, cell, Graphics::blocks, false},
  };
  for (const ChoiceCase& c : cases) {
    ProbeAnswers answers;
    answers.device_attributes = true;
    answers.sixel = c.sixel;
    answers.kitty = c.kitty;
    const GraphicsChoice choice = choose_graphics(c.requested, answers, c.cell);
    EXPECT_EQ(choice.graphics, c.wanted) << c.what;
    EXPECT_EQ(!choice.note.empty(), c.note) << c.what << ": " << choice.note;
  }
}

}  // namespace
}  // namespace td
