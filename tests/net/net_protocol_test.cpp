// SPDX-License-Identifier: GPL-3.0-or-later
// What a player may say, the join code and the addresses of --host and --join.
#include "net/net_protocol.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "net/join_code.hpp"
#include "net/net_address.hpp"

namespace td::net {
namespace {

// Tables of texts run through the functions that read the network protocol, the join code and the
// addresses, with no server or socket involved. A player's message goes through
// check_player_message, which hands back either a message or a Fault, while the readers of host
// messages and addresses throw on bad text. Where the code can also write a text, the tests write
// it, read it back and compare the fields, so both directions must change together. The tests
// share no state and can run in any order.
struct MessageCase {
  const char* text;
  std::optional<PlayerMessage::Kind> kind;  // nothing: dropped
  // Compared only in rows without a kind; rows that pass leave it at its default.
  Fault fault;
  // The bytes of the key, compared only when kind is key, so the hello and done rows hold a filler
  // 0 here.
  std::uint8_t first;
  // Set for keys that take two bytes, such as Up with 0x00 then 0x48. Empty means the key is the
  // single byte in first, and a message that reports a second byte for it fails the row.
  std::optional<std::uint8_t> second;
};

TEST(NetProtocol, OnlyWellFormedSingleKeysAndTheHelloPass) {
  using Kind = PlayerMessage::Kind;
  // One byte over the limit: the four characters of "key " and player_message_limit - 3 letters
  // make player_message_limit + 1. A text this long must be reported as oversized, although its
  // letters would also be malformed as a key name.
  const std::string too_long = "key " + std::string(player_message_limit - 3, 'a');
  const MessageCase cases[] = {
      {"key a", Kind::key, {}, 'a', {}},
      {"key #", Kind::key, {}, '#', {}},
      {"key \"", Kind::key, {}, '"', {}},
      {"key Enter", Kind::key, {}, 0x0D, {}},
      {"key enter", Kind::key, {}, 0x0D, {}},
      {"key Space", Kind::key, {}, 0x20, {}},
      {"key Esc", Kind::key, {}, 0x1B, {}},
      {"key Up", Kind::key, {}, 0x00, 0x48},
      {"key F12", Kind::key, {}, 0x00, 0x86},
      {"key Alt-A", Kind::key, {}, 0x00, 0x1E},
      {"key Ctrl-B", Kind::key, {}, 0x02, {}},
      {"hello 1 K7WQ-3MZD", Kind::hello, {}, 0, {}},
      {"done", Kind::done, {}, 0, {}},
      // A leaving key leaves only the machine it is typed on.
      {"key Ctrl-X", {}, Fault::not_allowed, 0, {}},
      {"key Alt-O", {}, Fault::not_allowed, 0, {}},
      // More than one key, none, a raw byte, no such name, no such message.
      {"key ab", {}, Fault::malformed, 0, {}},
      {"key \"Ann\"", {}, Fault::malformed, 0, {}},
      {"key", {}, Fault::malformed, 0, {}},
      {"key ", {}, Fault::malformed, 0, {}},
      {"key  ", {}, Fault::malformed, 0, {}},
      {"key 0x41", {}, Fault::malformed, 0, {}},
      {"key 5:a", {}, Fault::malformed, 0, {}},
      {"key Bogus", {}, Fault::malformed, 0, {}},
      {"key \x01", {}, Fault::malformed, 0, {}},
      {"key a\n", {}, Fault::malformed, 0, {}},
      {"key \xc3\xa9", {}, Fault::malformed, 0, {}},
      {"keys a", {}, Fault::malformed, 0, {}},
      {"hello 2 K7WQ3MZD", {}, Fault::malformed, 0, {}},
      {"hello 1", {}, Fault::malformed, 0, {}},
      {"hello 1 A B", {}, Fault::malformed, 0, {}},
      {"done now", {}, Fault::malformed, 0, {}},
      {"", {}, Fault::malformed, 0, {}},
      {too_long.c_str(), {}, Fault::oversized, 0, {}},
  };
  for (const MessageCase& c : cases) {
    const CheckedMessage checked = check_player_message(c.text);
    // An ASSERT rather than an EXPECT, because the lines below dereference checked.message; on a
    // mismatch the test has to stop here.
    ASSERT_EQ(checked.message.has_value(), c.kind.has_value()) << shown_text(c.text);
    if (!c.kind) {
      EXPECT_EQ(checked.fault, c.fault) << shown_text(c.text);
      continue;
    }
    EXPECT_EQ(checked.message->kind, *c.kind) << c.text;
    if (*c.kind == Kind::key) {
      EXPECT_EQ(checked.message->key.first, c.first) << c.text;
      EXPECT_EQ(checked.message->key.second, c.second) << c.text;
    }
  }
}

// An empty number has two meanings, a key sent without a number and a message that was dropped, so
// passes is needed to tell "key 5" from "key 0 a".
struct NumberedCase {
  const char* text;
  std::optional<std::uint64_t> number;  // nothing: unnumbered, or dropped when !passes
  bool passes;
  std::uint8_t first;
};

TEST(NetProtocol, AKeyMayCarryItsNumberBeforeItsName) {
  // The number is read as an unsigned 64-bit value. 18446744073709551615 is the largest that fits,
  // and one more must be refused instead of wrapping round to 0. Leading zeros are accepted, so
  // "007" is 7, but a sign is not, and exactly one space stands between the number and the name.
  const NumberedCase cases[] = {
      {"key 1 a", 1, true, 'a'},
      {"key 32 Enter", 32, true, 0x0D},
      {"key 007 5", 7, true, '5'},
      {"key 18446744073709551615 z", 18446744073709551615u, true, 'z'},
      // A digit alone is the key itself, unnumbered.
      {"key 5", {}, true, '5'},
      {"key 12 12", {}, false, 0},  // "12" names no key
      {"key 0 a", {}, false, 0},    // numbers start at 1
      {"key -1 a", {}, false, 0},
      {"key +1 a", {}, false, 0},
      {"key x a", {}, false, 0},
      {"key 1  a", {}, false, 0},
      {"key 1 ", {}, false, 0},
      {"key 1 a b", {}, false, 0},
      {"key 18446744073709551616 a", {}, false, 0},
      {"key 1 Ctrl-X", {}, false, 0},
  };
  for (const NumberedCase& c : cases) {
    const CheckedMessage checked = check_player_message(c.text);
    ASSERT_EQ(checked.message.has_value(), c.passes) << c.text;
    if (!c.passes) continue;
    EXPECT_EQ(checked.message->kind, PlayerMessage::Kind::key) << c.text;
    EXPECT_EQ(checked.message->number, c.number) << c.text;
    EXPECT_EQ(checked.message->key.first, c.first) << c.text;
  }
  // The table only shows that this message is dropped. This shows why: a number in front does not
  // turn the refusal of a leaving key into a malformed message.
  EXPECT_EQ(check_player_message("key 1 Ctrl-X").fault, Fault::not_allowed);
  EXPECT_EQ(key_message("Up", 3), "key 3 Up");
}

// A round trip from the key's bytes to its name, to a numbered message and back to bytes.
// Comparing the bytes at the end also catches two keys sharing a name, for instance if "a" and "A"
// were folded together as "Enter" and "enter" are.
TEST(NetProtocol, EveryKeyAPlayerCanTypeTravelsUnderANameTheHostTakes) {
  std::vector<KeyBytes> keys;
  // The printable ASCII characters from 0x21 to 0x7E. Space, 0x20, is left out because it travels
  // by name and is in the list below.
  for (int c = 0x21; c < 0x7F; ++c) keys.push_back(plain_key(static_cast<std::uint8_t>(c)));
  for (const char* name : {"Enter", "Esc",  "Backspace", "Tab",    "Space", "Up",   "Down", "Left",
                           "Right", "Home", "End",       "PgUp",   "PgDn",  "Ins",  "Del",  "F1",
                           "F10",   "F11",  "Ctrl-A",    "Ctrl-Z", "Alt-A", "Alt-Z"}) {
    // The result is dereferenced unchecked, so a name added to this list must be one that
    // key_by_name knows.
    keys.push_back(*key_by_name(name));
  }
  std::uint64_t number = 0;
  for (const KeyBytes& key : keys) {
    const auto name = key_message_name(key);
    ASSERT_TRUE(name.has_value()) << int{key.first};
    // The count is raised before it is used, so the first key is sent as number 1; a message
    // numbered 0 would be refused.
    const CheckedMessage checked = check_player_message(key_message(*name, ++number));
    ASSERT_TRUE(checked.message.has_value()) << *name;
    EXPECT_EQ(checked.message->key.first, key.first) << *name;
    EXPECT_EQ(checked.message->key.second, key.second) << *name;
    EXPECT_EQ(checked.message->number, number) << *name;
  }
  // 0x7F is just past the loop's last character and has no name to travel under. Below it, 0x18 is
  // the byte of Ctrl-X, as 0x02 is that of Ctrl-B, and counts as a leaving key; 0x1B is Esc, which
  // may be sent to the host.
  EXPECT_FALSE(key_message_name(plain_key(0x7F)).has_value());
  EXPECT_TRUE(is_leaving_key(plain_key(0x18)));
  EXPECT_TRUE(is_leaving_key(*key_by_name("Alt-O")));
  EXPECT_FALSE(is_leaving_key(plain_key(0x1B)));
}

TEST(NetProtocol, TheHostsMessagesReadBack) {
  // One event stands on each line after "keys". A leading star marks the player's own event and is
  // taken off, so "*0:Up" gives "0:Up" in events and true at the same index in own. The last line
  // stays one event although it has a space inside.
  const HostMessage keys = parse_host_message("keys\n5:x\n*0:Up\n12:0xE0 0:0x48");
  EXPECT_EQ(keys.kind, HostMessage::Kind::keys);
  EXPECT_EQ(keys.events, (std::vector<std::string>{"5:x", "0:Up", "12:0xE0 0:0x48"}));
  EXPECT_EQ(keys.own, (std::vector<bool>{false, true, false}));
  const HostMessage welcome = parse_host_message("welcome 42");
  EXPECT_EQ(welcome.kind, HostMessage::Kind::welcome);
  EXPECT_EQ(welcome.history, 42u);
  EXPECT_EQ(parse_host_message("bye the host has left").reason, "the host has left");
  EXPECT_EQ(parse_host_message("end").kind, HostMessage::Kind::end);
  // Unlike check_player_message, this reader has no fault to return and throws. The list has a
  // missing and a non-numeric history, an empty event line, a message only players send, trailing
  // words and an empty text.
  for (const char* bad : {"welcome", "welcome x", "keys\n\n", "hello", "end now", ""}) {
    EXPECT_THROW(parse_host_message(bad), std::runtime_error) << shown_text(bad);
  }
}

TEST(NetProtocol, ASeatIsClaimedBackWithItsTokenAndTheDigestOfTheKeysItHas) {
  const std::string token(32, 'a');
  KeyDigest digest;
  for (const char* key : {"5:x", "3:Enter"}) digest.add(key);
  // The first 2 is the seat and the second is how many keys the player already has, which agrees
  // with the two keys added to the digest above.
  const std::string back = back_message("K7WQ-3MZD", {2, token, 2, digest.value()});
  EXPECT_EQ(back, "back 1 K7WQ-3MZD 2 " + token + " 2 " + digest_text(digest.value()));
  const CheckedMessage checked = check_player_message(back);
  ASSERT_TRUE(checked.message.has_value()) << back;
  EXPECT_EQ(checked.message->kind, PlayerMessage::Kind::back);
  EXPECT_EQ(checked.message->code, "K7WQ-3MZD");
  EXPECT_EQ(checked.message->seat, 2);
  EXPECT_EQ(checked.message->token, token);
  EXPECT_EQ(checked.message->have, 2u);
  EXPECT_EQ(checked.message->digest, digest.value());
  // The digest is of the keys in order: another order is another game.
  KeyDigest swapped;
  for (const char* key : {"3:Enter", "5:x"}) swapped.add(key);
  EXPECT_NE(swapped.value(), digest.value());
  EXPECT_EQ(parse_digest(digest_text(digest.value())), digest.value());
  // It starts with a space so that appending it adds the digest as one more field. Most rows below
  // can then spoil a single other field: the version, seat 0, the token, a negative count, a
  // doubled space or a word too many.
  const std::string digits = " 0123456789abcdef";
  for (const std::string& bad : std::vector<std::string>{
           "back 1 K7WQ-3MZD 2 " + token + " 2", "back 2 K7WQ-3MZD 2 " + token + " 2" + digits,
           "back 1 K7WQ-3MZD 0 " + token + " 2" + digits, "back 1 K7WQ-3MZD 2 XYZ 2" + digits,
           "back 1 K7WQ-3MZD 2 " + token + " -1" + digits,
           "back 1 K7WQ-3MZD 2 " + token + " 2 0123",
           "back 1 K7WQ-3MZD 2  " + token + " 2" + digits,
           "back 1 K7WQ-3MZD 2 " + token + " 2" + digits + " more"}) {
    EXPECT_FALSE(check_player_message(bad).message.has_value()) << bad;
  }

  // The long welcome carries history, seat, token, next and pending, and may end with a seat time.
  // Without that last field seat_time stays empty, which is different from a seat time of 0.
  const HostMessage welcome = parse_host_message("welcome 7 3 " + token + " 12 4");
  EXPECT_EQ(welcome.history, 7u);
  EXPECT_EQ(welcome.seat, 3);
  EXPECT_EQ(welcome.token, token);
  EXPECT_EQ(welcome.next, 12u);
  EXPECT_EQ(welcome.pending, 4u);
  EXPECT_FALSE(welcome.seat_time.has_value());
  // Stopping after the token is refused, so the fields after history come together or not at all.
  // Seat and next both start at 1, and the seat time is a plain count with no sign or unit.
  for (const std::string& bad : std::vector<std::string>{
           "welcome 7 3 " + token, "welcome 7 0 " + token + " 1 0", "welcome 7 3 " + token + " 0 0",
           std::string("welcome 7 3 XYZ 1 0"), "welcome 7  3 " + token + " 1 0",
           "welcome 7 3 " + token + " 12 4 -5", "welcome 7 3 " + token + " 12 4 10m",
           "welcome 7 3 " + token + " 12 4 600000 1"}) {
    EXPECT_THROW(parse_host_message(bad), std::runtime_error) << bad;
  }
}

TEST(NetProtocol, TheWelcomeTellsThePlayerTheHostsSeatTime) {
  using std::chrono::milliseconds;
  const std::string token(32, 'b');
  struct Case {
    milliseconds said;
    milliseconds taken;  // by the player
  };
  const Case cases[] = {
      {milliseconds(600000), milliseconds(600000)},
      {milliseconds(250), milliseconds(250)},
      {milliseconds(0), milliseconds(0)},
      // A host that says more than a player ever tries is taken at that.
      {milliseconds(longest_seat_time) + milliseconds(1), milliseconds(longest_seat_time)},
  };
  for (const Case& c : cases) {
    const std::string text = welcome_message(7, 3, token, 12, 4, c.said);
    // The writer puts down the host's time unchanged, even when it is one millisecond over
    // longest_seat_time. The cut to the limit happens in parse_host_message, so the text and the
    // value read from it differ in the last row.
    EXPECT_EQ(text, "welcome 7 3 " + token + " 12 4 " + std::to_string(c.said.count()));
    const HostMessage welcome = parse_host_message(text);
    EXPECT_EQ(welcome.history, 7u) << text;
    EXPECT_EQ(welcome.seat, 3) << text;
    EXPECT_EQ(welcome.token, token) << text;
    EXPECT_EQ(welcome.next, 12u) << text;
    EXPECT_EQ(welcome.pending, 4u) << text;
    EXPECT_EQ(welcome.seat_time, c.taken) << text;
  }
  // More than a 64-bit count of milliseconds is no seat time at all.
  EXPECT_THROW(parse_host_message("welcome 7 3 " + token + " 12 4 99999999999999999999"),
               std::runtime_error);
}

TEST(JoinCode, ShortRandomAndEasyToReadAloud) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string code = make_join_code();
    // The one extra character is the dash at index 4, which the loop below skips because it is not
    // part of the alphabet.
    ASSERT_EQ(code.size(), join_code_length + 1) << code;
    EXPECT_EQ(code[4], '-') << code;
    for (std::size_t j = 0; j < code.size(); ++j) {
      if (j == 4) continue;
      EXPECT_NE(join_code_alphabet.find(code[j]), std::string_view::npos) << code;
    }
    seen.insert(code);
  }
  // A set drops duplicates, so 200 entries mean that no two codes were equal. This relies on there
  // being vastly more possible codes than the 200 drawn.
  EXPECT_EQ(seen.size(), 200u) << "codes repeat";
  for (const char look_alike : {'0', 'O', '1', 'I', 'L', 'l'}) {
    EXPECT_EQ(join_code_alphabet.find(look_alike), std::string_view::npos) << look_alike;
  }
}

TEST(JoinCode, TypedAsAnyoneWouldTypeIt) {
  const std::string code = "K7WQ-3MZD";
  for (const char* typed : {"K7WQ-3MZD", "k7wq-3mzd", "K7WQ3MZD", "k7wq 3mzd", " K7WQ-3MZD "}) {
    EXPECT_TRUE(join_code_matches(code, typed)) << typed;
  }
  // Case, spaces and the dash are forgiven, but nothing else is: one wrong character, one too few,
  // one too many, or the right characters with the first two swapped all fail.
  for (const char* typed : {"K7WQ-3MZE", "K7WQ-3MZ", "K7WQ-3MZDD", "", "X", "7KWQ-3MZD"}) {
    EXPECT_FALSE(join_code_matches(code, typed)) << typed;
  }
}

TEST(NetAddress, HostAndJoinAddresses) {
  struct Case {
    const char* text;
    bool hosting;
    const char* host;  // nullptr: refused
    int port;
  };
  // A bare port is enough for hosting and means loopback, but a player must name a host. Port 0 is
  // allowed only for hosting, where it asks the system for a free port. An IPv6 address needs
  // brackets, since in "::1:7777" the port cannot be told from the address.
  const Case cases[] = {
      {"7777", true, "127.0.0.1", 7777},
      {"0", true, "127.0.0.1", 0},
      {"0.0.0.0:7777", true, "0.0.0.0", 7777},
      {"[::1]:7777", true, "::1", 7777},
      {":7777", true, nullptr, 0},
      {"70000", true, nullptr, 0},
      {"port", true, nullptr, 0},
      {"::1:7777", true, nullptr, 0},
      {"a b:7777", true, nullptr, 0},
      {"localhost:7777", false, "localhost", 7777},
      {"192.168.1.5:80", false, "192.168.1.5", 80},
      {"7777", false, nullptr, 0},
      {"host:0", false, nullptr, 0},
      {"host:", false, nullptr, 0},
      {"ho\x1bst:1", false, nullptr, 0},
  };
  for (const Case& c : cases) {
    const auto parse = c.hosting ? parse_host_address : parse_join_address;
    if (c.host == nullptr) {
      EXPECT_THROW(parse(c.text), AddressError) << shown_text(c.text);
      continue;
    }
    const NetAddress address = parse(c.text);
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
  }
  // The refused text is quoted in the error, so its escape byte must come out as the four
  // characters \x1b and not reach the terminal raw.
  try {
    parse_join_address("ho\x1bst:1");
  } catch (const AddressError& error) {
    EXPECT_NE(std::string(error.what()).find("ho\\x1bst"), std::string::npos) << error.what();
  }
  // The brackets are removed when an address is read and put back when it is written, so the text
  // can be parsed again.
  EXPECT_EQ((NetAddress{"::1", 80}.text()), "[::1]:80");
}

TEST(NetAddress, JoinTargetsInClearAndUnderTls) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
    bool secure;
    const char* shown;  // as it is written back
  };
  const Case cases[] = {
      {"localhost:7777", "localhost", 7777, false, "localhost:7777"},
      {"ws://localhost:7777", "localhost", 7777, false, "localhost:7777"},
      {"WS://localhost:7777/", "localhost", 7777, false, "localhost:7777"},
      {"wss://game.example", "game.example", 443, true, "wss://game.example"},
      {"wss://game.example/", "game.example", 443, true, "wss://game.example"},
      {"wss://game.example:443", "game.example", 443, true, "wss://game.example"},
      {"wss://game.example:8443", "game.example", 8443, true, "wss://game.example:8443"},
      {"wss://[::1]", "::1", 443, true, "wss://[::1]"},
      {"wss://[::1]:8443", "::1", 8443, true, "wss://[::1]:8443"},
      {"wss://127.0.0.1:7777", "127.0.0.1", 7777, true, "wss://127.0.0.1:7777"},
      {"ws://localhost", nullptr, 0, false, ""},
      {"wss://", nullptr, 0, false, ""},
      {"wss://game.example:0", nullptr, 0, false, ""},
      {"wss://game.example/play", nullptr, 0, false, ""},
      {"wss://user@game.example", nullptr, 0, false, ""},
      {"http://game.example:80", nullptr, 0, false, ""},
      {"wss://ga\x1bme", nullptr, 0, false, ""},
  };
  for (const Case& c : cases) {
    if (c.host == nullptr) {
      EXPECT_THROW(parse_join_target(c.text), AddressError) << shown_text(c.text);
      continue;
    }
    const JoinAddress target = parse_join_target(c.text);
    EXPECT_EQ(target.host.host, c.host) << c.text;
    EXPECT_EQ(target.host.port, c.port) << c.text;
    EXPECT_EQ(target.secure, c.secure) << c.text;
    EXPECT_EQ(target.text(), c.shown) << c.text;
  }
}

TEST(NetAddress, PublicUrlsOfAHostBehindAProxy) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: refused
    const char* join;   // what players give --join
  };
  const Case cases[] = {
      {"https://game.example", "https://game.example", "wss://game.example"},
      {"HTTPS://game.example/", "https://game.example", "wss://game.example"},
      {"https://game.example:8443", "https://game.example:8443", "wss://game.example:8443"},
      {"https://game.example:443", "https://game.example", "wss://game.example"},
      {"http://game.example", "http://game.example", "game.example:80"},
      {"http://game.example:8080", "http://game.example:8080", "game.example:8080"},
      {"game.example", nullptr, nullptr},
      {"https://game.example/duel", nullptr, nullptr},
      {"https://", nullptr, nullptr},
      {"wss://game.example", nullptr, nullptr},
      {"https://game.example:https", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Refused rows hold null pointers in shown and join, so they must leave the loop before the
    // comparisons.
    if (c.shown == nullptr) {
      EXPECT_THROW(parse_public_url(c.text), AddressError) << c.text;
      continue;
    }
    const PublicUrl url = parse_public_url(c.text);
    EXPECT_EQ(url.text(), c.shown) << c.text;
    EXPECT_EQ(url.join_text(), c.join) << c.text;
  }
}

}  // namespace
}  // namespace td::net
