// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's bytes as the game reads them: plain keys, the escape
// sequences of xterm, VT220, the Linux console, tmux and rxvt, Alt with a
// letter, and a lone Esc once the pause after it has passed.
#include "platform/term/term_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace td {
namespace {

struct DecodeCase {
  const char* what;
  std::string typed;   // the terminal's bytes, all at once
  bool pause;          // the pause after them passes
  std::string wanted;  // the DOS bytes
};

std::string ext(int scan_code) { return std::string(1, '\0') + static_cast<char>(scan_code); }
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (const int b : list) out += static_cast<char>(b);
  return out;
}

std::string decode(const std::string& typed, bool pause) {
  TermKeyDecoder decoder;
  decoder.feed(typed);
  if (pause) decoder.pause();
  return decoder.take_all();
}

TEST(TermKeys, DecodesEveryKeyOfTheTable) {
  const std::vector<DecodeCase> cases = {
      // Plain keys are their own bytes.
      {"letters, digits, punctuation", "aZ9 .$", false, "aZ9 .$"},
      {"Enter", "\r", false, "\r"},
      {"Ctrl-J (Ctrl-Enter)", "\n", false, "\n"},
      {"Tab", "\t", false, "\t"},
      {"Backspace as 08h", "\b", false, "\b"},
      {"Backspace as 7Fh", "\x7f", false, "\b"},
      {"Ctrl-A and Ctrl-Y", bytes({0x01, 0x19}), false, bytes({0x01, 0x19})},
      {"Ctrl-Z suspends through the terminal and is no key",
       "a\x1a"
       "b",
       false, "ab"},
      {"Ctrl-X", "\x18", false, "\x18"},
      {"Ctrl-C leaves like Ctrl-X", "\x03", false, "\x18"},
      {"Ctrl-@ as DOS reads it", std::string(1, '\0'), false, ext(0x03)},
      {"characters outside ASCII are no keys",
       "a\xc3\xa9"
       "b",
       false, "ab"},
      // Esc on its own waits for the pause.
      {"lone Esc before the pause", "\x1b", false, ""},
      {"lone Esc after the pause", "\x1b", true, "\x1b"},
      {"Esc Esc", "\x1b\x1b", true, "\x1b\x1b"},
      {"Esc then Enter", "\x1b\r", false, "\x1b\r"},
      {"Esc then Esc-sequence", "\x1b\x1b[A", false, "\x1b" + ext(0x48)},
      // A sequence cut short by the pause is no key: neither Alt-[ nor Esc
      // and a bracket, which would start the game over.
      {"Esc [ with a pause is no key", "\x1b[", true, ""},
      // Cursor keys: normal and application mode, with modifiers.
      {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", false,
       ext(0x48) + ext(0x50) + ext(0x4D) + ext(0x4B)},
      {"cursor keys, application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", false,
       ext(0x48) + ext(0x50) + ext(0x4D) + ext(0x4B)},
      {"Ctrl-Up as Up", "\x1b[1;5A", false, ext(0x48)},
      // Home and End in their many forms.
      {"Home, End: xterm", "\x1b[H\x1b[F", false, ext(0x47) + ext(0x4F)},
      {"Home, End: application mode", "\x1bOH\x1bOF", false, ext(0x47) + ext(0x4F)},
      {"Home, End: VT220, Linux console, tmux", "\x1b[1~\x1b[4~", false, ext(0x47) + ext(0x4F)},
      {"Home, End: rxvt", "\x1b[7~\x1b[8~", false, ext(0x47) + ext(0x4F)},
      {"Shift-Home: rxvt", "\x1b[7$", false, ext(0x47)},
      {"Ins, Del, PgUp, PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", false,
       ext(0x52) + ext(0x53) + ext(0x49) + ext(0x51)},
      {"Ctrl-Del: xterm", "\x1b[3;5~", false, ext(0x53)},
      {"Ctrl-PgUp: rxvt", "\x1b[5^", false, ext(0x49)},
      // Function keys.
      {"F1-F4: xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", false,
       ext(0x3B) + ext(0x3C) + ext(0x3D) + ext(0x3E)},
      {"Shift-F1: xterm", "\x1b[1;2P", false, ext(0x3B)},
      {"F1-F5: VT220, rxvt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", false,
       ext(0x3B) + ext(0x3C) + ext(0x3D) + ext(0x3E) + ext(0x3F)},
      {"F1-F5: Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", false,
       ext(0x3B) + ext(0x3C) + ext(0x3D) + ext(0x3E) + ext(0x3F)},
      {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", false,
       ext(0x40) + ext(0x41) + ext(0x42) + ext(0x43) + ext(0x44)},
      {"F11, F12", "\x1b[23~\x1b[24~", false, ext(0x85) + ext(0x86)},
      {"Shift-Tab", "\x1b[Z", false, ext(0x0F)},
      // Alt with a letter (either case), a digit, minus, equals.
      {"Alt-A, Alt-X",
       "\x1b"
       "a\x1bX",
       false, ext(0x1E) + ext(0x2D)},
      // Esc O begins a cursor or function key: it is never Alt-O, which
      // the game takes as Ctrl-X and leaves.
      {"Esc O after the pause is no key", "\x1bO", true, ""},
      {"Esc O before the pause waits", "\x1bO", false, ""},
      {"Esc O broken by Enter: the Enter counts", "\x1bO\r", false, "\r"},
      {"Esc O and a final that is no key", "\x1bOZq", false, "q"},
      {"Alt-o in lower case", "\x1bo", false, ext(0x18)},
      {"keypad digits in application mode", "\x1bOp\x1bOx\x1bOy", false, "089"},
      {"keypad Enter and signs in application mode", "\x1bOM\x1bOk\x1bOm\x1bOn", false, "\r+-."},
      {"Alt-1, Alt-0, Alt--, Alt-=",
       "\x1b"
       "1\x1b"
       "0\x1b-\x1b=",
       false, ext(0x78) + ext(0x81) + ext(0x82) + ext(0x83)},
      {"Esc then a key without an Alt code", "\x1b.", false, "\x1b."},
      // Sequences that are no key are dropped whole, and what follows counts.
      {"unknown numbered key", "\x1b[99~x", false, "x"},
      {"bracketed paste marks", "\x1b[200~hi\x1b[201~", false, "hi"},
      {"focus report", "\x1b[I\x1b[O", false, ""},
      {"sequence cut short by the pause", "\x1b[1;", true, ""},
      {"sequence broken by a control byte", "\x1b[1\r", false, "\r"},
      {"Linux console sequence broken", "\x1b[[Zq", false, "q"},
      {"endless parameters", "\x1b[" + std::string(40, '1') + "~q", false, "q"},
      {"endless parameters broken by Enter", "\x1b[" + std::string(40, '2') + "\r", false, "\r"},
      // The terminal's answers to the frontend's questions are no keys.
      {"device attributes", "\x1b[?62;4;22cq", false, "q"},
      {"cell size", "\x1b[6;20;10tq", false, "q"},
      {"a device control string ended by Esc \\", "\x1bP>|XTerm(379)\x1b\\q", false, "q"},
      {"an application string (kitty's graphics answer)", "\x1b_Gi=31;OK\x1b\\q", false, "q"},
      {"an operating system command ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07q", false, "q"},
      {"a string cut short by the pause", "\x1b_Gi=31;O", true, ""},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decode(c.typed, c.pause), c.wanted) << c.what;
  }
}

TEST(TermKeys, SequencesSplitAcrossReadsDecodeAsWhole) {
  // A slow link delivers a sequence byte by byte: the result is the same
  // as all at once, as long as no pause comes between.
  for (const std::string& typed :
       {std::string("\x1b[A"), std::string("\x1b[24~"), std::string("\x1bOP"),
        std::string("\x1b[[C"), std::string("\x1b_Gi=1;OK\x1b\\")}) {
    TermKeyDecoder whole;
    whole.feed(typed);
    TermKeyDecoder split;
    for (const char c : typed) {
      EXPECT_FALSE(split.key_waiting()) << typed.substr(1);
      split.feed(std::string_view(&c, 1));
    }
    EXPECT_FALSE(split.sequence_pending()) << typed.substr(1);
    EXPECT_EQ(split.take_all(), whole.take_all()) << typed.substr(1);
  }
}

TEST(TermKeys, ReadsOneByteAtATimeInOrder) {
  TermKeyDecoder decoder;
  EXPECT_FALSE(decoder.key_waiting());
  decoder.feed("q\x1b[B");
  const std::string wanted = "q" + ext(0x50);
  for (const char c : wanted) {
    ASSERT_TRUE(decoder.key_waiting());
    EXPECT_EQ(decoder.read_byte(), static_cast<std::uint8_t>(c));
  }
  EXPECT_FALSE(decoder.key_waiting());
  // A pending Esc is no key yet, and becomes one at the pause.
  decoder.feed("\x1b");
  EXPECT_FALSE(decoder.key_waiting());
  EXPECT_TRUE(decoder.sequence_pending());
  decoder.pause();
  ASSERT_TRUE(decoder.key_waiting());
  EXPECT_EQ(decoder.read_byte(), 0x1B);
  EXPECT_FALSE(decoder.sequence_pending());
}

}  // namespace
}  // namespace td
