// SPDX-License-Identifier: GPL-3.0-or-later
// What the terminal can show: its colours from terminfo, COLORTERM and
// TERM; its pictures from its answers to the frontend's questions.
#include "platform/term/term_caps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace td {
namespace {

// Tables of fixed inputs run through the terminal-capability functions, with no real terminal
// attached. A description of the terminal goes through colour_depth. The raw bytes a terminal
// sends back go through read_probe_answers, and confirmed_colour_depth joins what that finds to
// the described depth. Requested graphics and symbols go through choose_graphics and
// choose_symbols, which may fall back to something plainer and say why in a note. The tests share
// no state, so their order does not matter, and their EXPECT checks let the rows after a failed
// one still run.
struct DepthCase {
  const char* what;
  TermDescription description;
  ColourDepth wanted;
};

// The braces fill TermDescription by position, with COLORTERM second although it is the last
// parameter here, so a change to the order of the fields must be followed here. The true marks a
// terminfo entry as found.
TermDescription entry(const char* term, int colours, bool rgb = false, const char* colorterm = "") {
  return {term, colorterm, true, colours, rgb};
}
// With no terminfo entry the number of colours is -1 and the RGB flag is off, which leaves only
// the names in TERM and COLORTERM to decide the depth.
TermDescription no_entry(const char* term, const char* colorterm = "") {
  return {term, colorterm, false, -1, false};
}

TEST(TermCaps, TheColourDepthComesFromTheTerminalsDescription) {
  // COLORTERM outranks the entry: truecolor wins over 8 colours, while an unknown value such as
  // yes leaves the 8 standing. Counts are rounded down to a depth that exists, so 88 is too few
  // for indexed256 and becomes ansi16. Without an entry the ending of the name decides, and an
  // unfamiliar name such as wezterm gets ansi16.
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
    // A result without a value compares unequal to g, so a name that is not recognised fails here
    // without a separate check.
    EXPECT_EQ(graphics_by_name(graphics_name(g)), g) << graphics_name(g);
  }
  // Names must match exactly: a capital letter, a trailing space and an empty string are all
  // refused.
  for (const char* name : {"", "Sixel", "auto ", "iterm"}) {
    EXPECT_FALSE(graphics_by_name(name).has_value()) << name;
  }
}

// Terminals answer queries in the order they arrive, and nearly all of them answer the device
// attributes. Asked last, that answer shows that nothing more is to come, even from a terminal
// that ignored the other questions.
TEST(TermCaps, TheQuestionsEndWithTheDeviceAttributes) {
  for (const bool ask_colours : {false, true}) {
    const std::string questions = probe_questions(ask_colours);
    // This asks for the cell size in pixels. Being found at offset 0 means it is the very first
    // question.
    EXPECT_EQ(questions.find("\x1b[16t"), 0u);
    // Only the start of the kitty graphics query is fixed. Its id 31 is the one that the kitty
    // answers in the tables below carry back.
    EXPECT_NE(questions.find("\x1b_Gi=31,"), std::string::npos);
    EXPECT_EQ(questions.substr(questions.size() - 3), "\x1b[c");
    EXPECT_EQ(questions.rfind("\x1b[c"), questions.size() - 3) << "the attributes asked once";
    // XTGETTCAP of "colors" and "RGB", in hexadecimal.
    EXPECT_EQ(questions.find("\x1bP+q636F6C6F7273\x1b\\") != std::string::npos, ask_colours);
    EXPECT_EQ(questions.find("\x1bP+q524742\x1b\\") != std::string::npos, ask_colours);
    // The 24-bit colour asked back is reset before the attributes.
    const std::size_t asked_back = questions.find("\x1bP$qm\x1b\\");
    EXPECT_EQ(asked_back != std::string::npos, ask_colours);
    if (ask_colours) {
      // The colour has to be set before the terminal is asked which attributes are in force, or
      // the answer could not contain it. Were the setting missing, find would give npos, the
      // largest size_t, and this would fail as well.
      EXPECT_LT(questions.find("\x1b[38:2::1:2:3m"), asked_back);
      EXPECT_LT(asked_back, questions.find("\x1b[0m"));
    }
  }
}

// Each row is checked in two stages: colours is what the bytes alone say, and wanted is the depth
// once that is weighed against described.
struct ColourAnswerCase {
  const char* what;
  ColourDepth described;  // by terminfo, COLORTERM and TERM
  std::string bytes;      // the terminal's answers
  // In order: the number of colours answered, or -1 for none; whether a direct-colour capability
  // was answered; whether our own 24-bit colour came back (direct_sgr).
  ColourAnswers colours;
  ColourDepth wanted;
};

// The answers as real terminals give them, with the attributes of a sixel
// terminal (xterm -ti vt340) at the end.
TEST(TermCaps, TheColoursOfASixelTerminalAreTheRichestItsAnswersConfirm) {
  const std::string vt340 = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
  // A positive answer to the question about attributes: the leading 0 is the reset, and the empty
  // field after 38:2 is the colour space, which some terminals leave out.
  const std::string echoed = "\x1bP1$r0;38:2::1:2:3m\x1b\\";
  // A refusal begins with 0 where a granted capability has 1, and repeats the name asked for, here
  // colors and then RGB in hexadecimal.
  const std::string no_capability = "\x1bP0+r636F6C6F7273\x1b\\\x1bP0+r524742\x1b\\";
  // Names and values of capabilities are both hexadecimal: 323536 is "256", 3136 is "16", and 7A
  // is "z", which is no number and leaves the count at -1. The echoed colour must match as a
  // whole, since 1:2:30 merely begins like 1:2:3. In the kitty row the colours stay at 256, and it
  // is the graphics answer that lifts the depth to truecolor.
  const std::vector<ColourAnswerCase> cases = {
      {"xterm -ti vt340, TERM=xterm: no XTGETTCAP, the 24-bit colour echoed",
       ColourDepth::ansi8,
       echoed + echoed + vt340,
       {-1, false, true},
       ColourDepth::truecolor},
      {"the echo without the empty colour space (kitty's form)",
       ColourDepth::ansi8,
       "\x1bP1$r38:2:1:2:3m\x1b\\" + vt340,
       {-1, false, true},
       ColourDepth::truecolor},
      {"the echo in the semicolon form",
       ColourDepth::ansi8,
       "\x1bP1$r0;38;2;1;2;3m\x1b\\" + vt340,
       {-1, false, true},
       ColourDepth::truecolor},
      {"the nearest of 256 echoed instead: 24-bit is not kept",
       ColourDepth::ansi8,
       "\x1bP1$r0;38:5:16m\x1b\\" + vt340,
       {-1, false, false},
       ColourDepth::ansi8},
      {"another 24-bit colour echoed is no echo of ours",
       ColourDepth::ansi8,
       "\x1bP1$r0;38:2::1:2:30m\x1b\\" + vt340,
       {-1, false, false},
       ColourDepth::ansi8},
      {"DECRQSS refused",
       ColourDepth::ansi8,
       "\x1bP0$r\x1b\\" + vt340,
       {-1, false, false},
       ColourDepth::ansi8},
      {"XTGETTCAP colors=256",
       ColourDepth::ansi8,
       "\x1bP1+r636F6C6F7273=323536\x1b\\" + vt340,
       {256, false, false},
       ColourDepth::indexed256},
      {"XTGETTCAP colors=16",
       ColourDepth::ansi8,
       "\x1bP1+r636F6C6F7273=3136\x1b\\" + vt340,
       {16, false, false},
       ColourDepth::ansi16},
      {"XTGETTCAP colors=8 and nothing else",
       ColourDepth::ansi8,
       "\x1bP1+r636F6C6F7273=38\x1b\\" + vt340,
       {8, false, false},
       ColourDepth::ansi8},
      {"XTGETTCAP RGB",
       ColourDepth::ansi8,
       "\x1bP1+r524742=382F382F38\x1b\\" + vt340,
       {-1, true, false},
       ColourDepth::truecolor},
      {"XTGETTCAP Tc",
       ColourDepth::ansi8,
       "\x1bP1+r5463\x1b\\" + vt340,
       {-1, true, false},
       ColourDepth::truecolor},
      {"XTGETTCAP setrgbf",
       ColourDepth::ansi16,
       "\x1bP1+r73657472676266=5C455B33383A323A25703125643A25703225643A25703325646D\x1b\\" + vt340,
       {-1, true, false},
       ColourDepth::truecolor},
      {"several capabilities in one answer",
       ColourDepth::ansi8,
       "\x1bP1+r636F6C6F7273=323536;524742=38\x1b\\" + vt340,
       {256, true, false},
       ColourDepth::truecolor},
      {"capabilities refused",
       ColourDepth::ansi8,
       no_capability + vt340,
       {-1, false, false},
       ColourDepth::ansi8},
      {"a capability's name that is not hexadecimal",
       ColourDepth::ansi8,
       "\x1bP1+rcolors=256\x1b\\" + vt340,
       {-1, false, false},
       ColourDepth::ansi8},
      {"a number of colours that is no number",
       ColourDepth::ansi8,
       "\x1bP1+r636F6C6F7273=7A\x1b\\" + vt340,
       {-1, false, false},
       ColourDepth::ansi8},
      {"nothing said: terminfo's 8", ColourDepth::ansi8, vt340, {}, ColourDepth::ansi8},
      {"nothing said: terminfo's 256", ColourDepth::indexed256, vt340, {}, ColourDepth::indexed256},
      {"fewer answered than described: the description's",
       ColourDepth::indexed256,
       "\x1bP1+r636F6C6F7273=38\x1b\\" + vt340,
       {8, false, false},
       ColourDepth::indexed256},
      {"tmux: its attributes only", ColourDepth::ansi8, "\x1b[?1;2c", {}, ColourDepth::ansi8},
      {"kitty: its graphics answer brings 24-bit",
       ColourDepth::indexed256,
       "\x1bP1+r636F6C6F7273=323536\x1b\\\x1b_Gi=31;OK\x1b\\\x1b[?62;c",
       {256, false, false},
       ColourDepth::truecolor},
      {"the answers cut off by the deadline",
       ColourDepth::ansi8,
       "\x1bP1$r0;38:2::1",
       {},
       ColourDepth::ansi8},
  };
  for (const ColourAnswerCase& c : cases) {
    const ProbeAnswers got = read_probe_answers(c.bytes);
    EXPECT_EQ(got.colours, c.colours) << c.what;
    // Answers can raise the described depth but not lower it: 8 colours answered against a
    // described indexed256 still gives indexed256.
    EXPECT_EQ(confirmed_colour_depth(c.described, got), c.wanted)
        << c.what << ": " << colour_depth_name(confirmed_colour_depth(c.described, got));
    // This holds for refused, malformed and cut-off answers too. An unfinished device control
    // string is dropped, unlike the unfinished attributes in the later table, which come back in
    // typed.
    EXPECT_EQ(got.typed, "") << c.what << ": no answer is taken for keys";
  }
}

TEST(TermCaps, KeysTypedAmongTheColourAnswersAreKept) {
  // Going through the bytes: q is a key, then comes the echoed colour, then the cursor-down key,
  // then a refusal. The x after the refusal's closing backslash is a key again, and the attributes
  // end it all. What remains is q, cursor down and x, in the order typed.
  const ProbeAnswers got =
      read_probe_answers("q\x1bP1$r0;38:2::1:2:3m\x1b\\\x1b[B\x1bP0+r524742\x1b\\x\x1b[?62c");
  EXPECT_TRUE(got.colours.direct_sgr);
  EXPECT_EQ(got.typed, "q\x1b[Bx");
}

struct LocaleCase {
  const char* name;
  bool utf8;
};

TEST(TermCaps, TheLocaleNamesWhetherItsCharactersAreUtf8) {
  // The character set after the dot decides, in either spelling, UTF-8 or utf8, and with or
  // without a modifier such as @latin. A locale that names no character set, such as en_US, does
  // not count as UTF-8.
  const std::vector<LocaleCase> cases = {
      {"C.UTF-8", true}, {"en_GB.UTF-8", true},  {"de_DE.utf8", true}, {"sr_RS.UTF-8@latin", true},
      {"C", false},      {"POSIX", false},       {"", false},          {"de_DE.ISO-8859-1", false},
      {"en_US", false},  {"ja_JP.eucJP", false},
  };
  for (const LocaleCase& c : cases) EXPECT_EQ(locale_is_utf8(c.name), c.utf8) << c.name;
}

TEST(TermCaps, SymbolsAreNamedAsOnTheCommandLine) {
  for (const TermSymbols s :
       {TermSymbols::automatic, TermSymbols::spaces, TermSymbols::ascii, TermSymbols::halves,
        TermSymbols::quadrants, TermSymbols::sextants, TermSymbols::eighths}) {
    EXPECT_EQ(symbols_by_name(symbols_name(s)), s) << symbols_name(s);
  }
  // Near misses are refused: names are case-sensitive, and quadrant without its s is not
  // completed.
  for (const char* name : {"", "Quadrants", "blocks", "quadrant"}) {
    EXPECT_FALSE(symbols_by_name(name).has_value()) << name;
  }
}

struct SymbolCase {
  const char* what;
  TermSymbols requested;
  bool utf8;
  bool draws_sextants;
  TermSymbols wanted;
  // Whether a reason is expected, which is so only where an explicit request could not be met.
  bool note;
};

TEST(TermCaps, PicturesAreDrawnWithSymbolsTheFontDrawsWhole) {
  // draws_sextants matters only to automatic; sextants asked for by name are used even where it is
  // false. Without UTF-8 the block symbols give way to spaces, while ascii and spaces stay as
  // requested. Automatic falls back to spaces silently, because nobody asked for anything else.
  const std::vector<SymbolCase> cases = {
      {"auto: quadrants", TermSymbols::automatic, true, false, TermSymbols::quadrants, false},
      {"auto in kitty: sextants", TermSymbols::automatic, true, true, TermSymbols::sextants, false},
      {"auto, not UTF-8: spaces", TermSymbols::automatic, false, true, TermSymbols::spaces, false},
      {"eighths asked for", TermSymbols::eighths, true, false, TermSymbols::eighths, false},
      {"sextants asked for where not known", TermSymbols::sextants, true, false,
       TermSymbols::sextants, false},
      {"halves asked for in kitty", TermSymbols::halves, true, true, TermSymbols::halves, false},
      {"ascii, not UTF-8", TermSymbols::ascii, false, false, TermSymbols::ascii, false},
      {"spaces, not UTF-8", TermSymbols::spaces, false, false, TermSymbols::spaces, false},
      {"quadrants, not UTF-8: spaces and why", TermSymbols::quadrants, false, false,
       TermSymbols::spaces, true},
      {"eighths, not UTF-8: spaces and why", TermSymbols::eighths, false, true, TermSymbols::spaces,
       true},
  };
  for (const SymbolCase& c : cases) {
    const SymbolChoice choice = choose_symbols(c.requested, c.utf8, c.draws_sextants);
    EXPECT_EQ(choice.symbols, c.wanted) << c.what;
    // Only the presence of a note is compared, so its wording can change freely.
    EXPECT_EQ(!choice.note.empty(), c.note) << c.what << ": " << choice.note;
  }
}

struct AnswerCase {
  const char* what;
  std::string bytes;
  bool device_attributes;
  bool sixel;
  bool kitty;
  // Width first, then height, the reverse of the terminal's answer: 6;21;10t is read as {10, 21}.
  CellPixels cell;
  std::string typed;
};

TEST(TermCaps, TheAnswersAreReadOutOfWhatTheTerminalSent) {
  // An attribute counts as sixel only when a whole number in the list is 4: 64;44;4 has it,
  // 64;14;40 does not. A height of 0 or a width of 5000 leaves the cell size unset, yet the answer
  // is still consumed and not taken for keys. An error in reply to the kitty query does not count
  // as support, although it carries the right id.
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
    // False here means the closing answer has not arrived whole, as in the rows where it is still
    // to come or cut short; what came before it, such as the cell size, is kept all the same.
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
  // Automatic prefers kitty, then sixel, then blocks. A protocol asked for by name is not swapped
  // for the other one: kitty requested where only sixel was answered gives blocks and a note. Both
  // protocols also need a cell size, and without one even a supported protocol gives way to
  // blocks. Automatic stays silent when neither protocol was answered, but explains itself when
  // only the cell size was lacking.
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
      {"sixel asked for and answered", Graphics::sixel, true, true, cell, Graphics::sixel, false},
      {"sixel asked for, not answered (tmux): blocks and why", Graphics::sixel, false, false, cell,
       Graphics::blocks, true},
      {"kitty asked for over sixel", Graphics::kitty, true, true, cell, Graphics::kitty, false},
      {"kitty asked for, only sixel answered: blocks and why", Graphics::kitty, true, false, cell,
       Graphics::blocks, true},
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
    // With the attributes answered, a false sixel or kitty below means that the terminal lacks it,
    // not that it kept silent.
    answers.device_attributes = true;
    answers.sixel = c.sixel;
    answers.kitty = c.kitty;
    // The cell size is passed on its own and answers.cell is left unset, so the rows that expect
    // kitty or sixel hold only if the argument is the one used.
    const GraphicsChoice choice = choose_graphics(c.requested, answers, c.cell);
    EXPECT_EQ(choice.graphics, c.wanted) << c.what;
    EXPECT_EQ(!choice.note.empty(), c.note) << c.what << ": " << choice.note;
  }
}

}  // namespace
}  // namespace td
