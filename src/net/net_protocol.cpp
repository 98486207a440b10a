// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/net_protocol.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <vector>

#include "core/keys.hpp"

namespace td::net {
namespace {

// A space does not count as printable here, since it parts the words of a message. Bytes from 0x80
// up fail whether char is signed or not.
bool printable(char c) { return c > ' ' && c < 0x7F; }

// The word before the first space, and the rest after it.
std::pair<std::string_view, std::string_view> split_word(std::string_view text) {
  const auto space = text.find(' ');
  // "done" and "done " both give an empty rest; a caller that must tell them apart has to look at
  // the text's length.
  if (space == std::string_view::npos) return {text, {}};
  return {text.substr(0, space), text.substr(space + 1)};
}

std::optional<std::size_t> whole_number(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Accepts decimal digits and nothing else: a sign, a space, trailing text or a number too large
  // for the type gives no value.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

// One key, as a player names it.
std::optional<KeyBytes> named_key(std::string_view name) {
  // A single character names itself, so "7" is the key 7; longer names are looked up.
  if (name.size() == 1) {
    if (!printable(name.front())) return std::nullopt;
    return plain_key(static_cast<std::uint8_t>(name.front()));
  }
  return key_by_name(name);
}

std::optional<std::uint64_t> whole_number_64(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

// The words of a message, split at single spaces; nothing when two spaces
// meet, or one begins or ends it.
std::optional<std::vector<std::string_view>> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  for (;;) {
    const auto space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    // An empty text also ends here, so a list that is returned has at least one word. welcome_of
    // relies on that when it reads the front.
    if (word.empty()) return std::nullopt;
    words.push_back(word);
    if (space == std::string_view::npos) return words;
    text.remove_prefix(space + 1);
  }
}

bool is_token_text(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// back 1 CODE SEAT TOKEN HAVE DIGEST
CheckedMessage back_of(std::string_view text) {
  const auto words = words_of(text);
  // The whole message is split, its first word included, so the version is word 1 and the digest
  // word 6.
  if (!words || words->size() != 7 || (*words)[1] != "1") return {};
  const auto seat = whole_number((*words)[3]);
  const auto have = whole_number((*words)[5]);
  const auto digest = parse_digest((*words)[6]);
  // Seats count from 1, and the upper bound keeps the cast to int below in range. A count of zero
  // keys is valid, for a player that has none yet.
  if (!seat || *seat == 0 || *seat > 1000 || !is_token_text((*words)[4]) || !have || !digest) {
    return {};
  }
  PlayerMessage message;
  message.kind = PlayerMessage::Kind::back;
  message.code = std::string((*words)[2]);
  message.seat = static_cast<int>(*seat);
  message.token = std::string((*words)[4]);
  message.have = *have;
  message.digest = *digest;
  return {message};
}

// welcome H [SEAT TOKEN NEXT PENDING [KEPT]]
HostMessage welcome_of(std::string_view rest) {
  HostMessage message;
  message.kind = HostMessage::Kind::welcome;
  const auto words = words_of(rest);
  const auto count = words ? whole_number(words->front()) : std::nullopt;
  if (!count) throw std::runtime_error("the host's welcome has no count of keys");
  message.history = *count;
  // A welcome with the count alone is accepted, and the seat's fields keep their defaults.
  if (words->size() == 1) return message;
  // Five words come without a seat time and six with one. Any other count leaves seat, next and
  // pending empty, so the one test below refuses it too.
  const bool seated = words->size() == 5 || words->size() == 6;
  const auto seat = seated ? whole_number((*words)[1]) : std::nullopt;
  const auto next = seated ? whole_number_64((*words)[3]) : std::nullopt;
  const auto pending = seated ? whole_number((*words)[4]) : std::nullopt;
  if (!seat || *seat == 0 || *seat > 1000 || !is_token_text((*words)[2]) || !next || *next == 0 ||
      !pending) {
    throw std::runtime_error("the host's welcome names no seat");
  }
  message.seat = static_cast<int>(*seat);
  message.token = std::string((*words)[2]);
  message.next = *next;
  message.pending = *pending;
  if (words->size() == 6) {
    const auto kept = whole_number_64((*words)[5]);
    if (!kept) throw std::runtime_error("the host's welcome names no seat time");
    // A host that says more is taken at the longest a player tries.
    const auto longest = std::chrono::milliseconds(longest_seat_time);
    // Compared while still unsigned: a value above the signed 64-bit range would turn negative if
    // it were cast first.
    message.seat_time = *kept < static_cast<std::uint64_t>(longest.count())
                            ? std::chrono::milliseconds(static_cast<std::int64_t>(*kept))
                            : longest;
  }
  return message;
}

}  // namespace

// The digest depends on the order of the tokens, so two sides agree only if they add the same ones
// in the same order. The multiplication wraps at 64 bits, which is well defined for unsigned
// numbers.
void KeyDigest::add(std::string_view token) {
  constexpr std::uint64_t prime = 0x100000001b3u;
  for (const char c : token) {
    // Without the cast, a byte from 0x80 up would be sign-extended where char is signed, and
    // machines would disagree on the digest.
    value_ = (value_ ^ static_cast<unsigned char>(c)) * prime;
  }
  // The newline closes each token, so that "a" then "b" does not feed in the same bytes as "ab".
  value_ = (value_ ^ static_cast<unsigned char>('\n')) * prime;
}

std::string digest_text(std::uint64_t digest) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::string text(16, '0');
  // Filled from the right, lowest four bits first, with the leading zeros kept: 10 gives fifteen
  // zeros and an "a". parse_digest insists on all sixteen digits.
  for (int i = 15; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = hex[digest & 0xF];
    digest >>= 4;
  }
  return text;
}

std::optional<std::uint64_t> parse_digest(std::string_view text) {
  if (text.size() != 16 || !is_token_text(text)) return std::nullopt;
  std::uint64_t value = 0;
  // The result needs no check: sixteen hexadecimal digits fill 64 bits exactly and cannot
  // overflow.
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return value;
}

std::string_view fault_name(Fault fault) {
  switch (fault) {
    case Fault::malformed:
      return "malformed";
    case Fault::not_allowed:
      return "leaving keys";
    case Fault::oversized:
      return "oversized";
    case Fault::binary:
      return "binary";
    case Fault::too_fast:
      return "too fast";
    case Fault::duplicate:
      return "duplicate";
    case Fault::out_of_window:
      return "out of window";
  }
  return "malformed";
}

CheckedMessage check_player_message(std::string_view text) {
  // The length is tested before anything else, which bounds the work below; a message that is both
  // too long and malformed counts as oversized.
  if (text.size() > player_message_limit) return {std::nullopt, Fault::oversized};
  for (const char c : text) {
    if (c != ' ' && !printable(c)) return {};
  }
  const auto [word, rest] = split_word(text);
  PlayerMessage message;
  if (word == "key") {
    // A name has no space in it: a second word is a numbered key's name.
    std::string_view name = rest;
    // "key a" is the key a without a number, and "key 7 a" is the same key numbered 7. "key 7" has
    // no second space, so it is the key 7 itself and not a number lacking its key.
    if (rest.find(' ') != std::string_view::npos) {
      const auto [number, after] = split_word(rest);
      message.number = whole_number(number);
      // Numbers start at 1; zero is refused, as is text that is no number.
      if (!message.number || *message.number == 0) return {};
      name = after;
    }
    const auto key = named_key(name);
    if (!key) return {};
    // Tested on the key's bytes rather than its name, so another name for the same key is caught
    // too.
    if (is_leaving_key(*key)) return {std::nullopt, Fault::not_allowed};
    message.kind = PlayerMessage::Kind::key;
    message.key = *key;
    return {message};
  }
  // back_of gets the whole text, as it counts the words from the first.
  if (word == "back") return back_of(text);
  if (word == "hello") {
    const auto [version, code] = split_word(rest);
    if (version != "1" || code.empty() || code.find(' ') != std::string_view::npos) return {};
    message.kind = PlayerMessage::Kind::hello;
    message.code = std::string(code);
    return {message};
  }
  // The length test refuses "done " with a space after it, which split_word alone would let
  // through.
  if (word == "done" && rest.empty() && text.size() == 4) {
    message.kind = PlayerMessage::Kind::done;
    return {message};
  }
  return {};
}

std::optional<std::string> key_message_name(const KeyBytes& key) {
  // The second byte is looked at first: when there is one, it alone decides the name, and the
  // first byte plays no part.
  if (key.second) return extended_key_name(*key.second);
  if (printable(static_cast<char>(key.first))) return std::string(1, static_cast<char>(key.first));
  return plain_key_name(key.first);
}

bool is_leaving_key(const KeyBytes& key) {
  // With a two-byte key the second byte is compared, so the code counts as leaving in either
  // position.
  return (key.second ? *key.second : key.first) == key::ctrl_x;
}

std::string hello_message(std::string_view code) {
  return "hello " + std::to_string(protocol_version) + " " + std::string(code);
}

std::string welcome_message(std::size_t history, int seat, std::string_view token,
                            std::uint64_t next, std::size_t pending,
                            std::chrono::milliseconds seat_time) {
  // The fields must stay in the order welcome_of reads them. A negative seat time is written as 0,
  // because a minus sign would make the reader throw.
  return "welcome " + std::to_string(history) + " " + std::to_string(seat) + " " +
         std::string(token) + " " + std::to_string(next) + " " + std::to_string(pending) + " " +
         std::to_string(std::max<std::int64_t>(seat_time.count(), 0));
}

std::string back_message(std::string_view code, const SeatClaim& claim) {
  // These are the seven words back_of expects, in its order. A space inside the code or the token
  // would add a word and get the message refused.
  return "back " + std::to_string(protocol_version) + " " + std::string(code) + " " +
         std::to_string(claim.seat) + " " + claim.token + " " + std::to_string(claim.have) + " " +
         digest_text(claim.digest);
}

std::string key_message(std::string_view name, std::uint64_t number) {
  // The number must be 1 or more, or check_player_message turns the message down.
  return "key " + std::to_string(number) + " " + std::string(name);
}

HostMessage parse_host_message(std::string_view text) {
  HostMessage message;
  // After this heading comes one event a line: "keys\\na\\n*b\\n" gives the events a and b, with
  // own false and then true. The heading alone gives no events.
  if (text.rfind("keys\n", 0) == 0) {
    message.kind = HostMessage::Kind::keys;
    std::string_view lines = text.substr(5);
    while (!lines.empty()) {
      const auto end = lines.find('\n');
      std::string_view line = lines.substr(0, end);
      // The last line may lack its newline. That case is taken apart because npos + 1 wraps to 0,
      // and the same lines would be read again without end.
      lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
      const bool own = !line.empty() && line.front() == '*';
      if (own) line.remove_prefix(1);
      // Tested after the star is removed, so a lone "*" is refused as well as a blank line.
      if (line.empty()) throw std::runtime_error("the host sent an empty key event");
      message.events.emplace_back(line);
      // Added in step with events, so that the same index in both lists speaks of the same key.
      message.own.push_back(own);
    }
    return message;
  }
  const auto [word, rest] = split_word(text);
  if (word == "welcome") return welcome_of(rest);
  // Set before the kind is known, since the messages below share it; it is empty when the host
  // gave no words after the first.
  message.reason = std::string(rest);
  if (word == "dropped") {
    message.kind = HostMessage::Kind::dropped;
  } else if (word == "end" && rest.empty()) {
    // "end" takes no reason: with further words it matches no branch and is thrown out as unknown.
    message.kind = HostMessage::Kind::end;
  } else if (word == "bye") {
    message.kind = HostMessage::Kind::bye;
  } else if (word == "refused") {
    message.kind = HostMessage::Kind::refused;
  } else {
    // Only the first 40 bytes are quoted, so a long message from the host cannot swell the error.
    throw std::runtime_error("the host sent a message this program does not know: \"" +
                             shown_text(text.substr(0, 40)) + "\"");
  }
  return message;
}

}  // namespace td::net
