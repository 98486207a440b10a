// SPDX-License-Identifier: GPL-3.0-or-later
// What the host and its players say to each other: WebSocket text messages,
// one line each unless said otherwise. The game travels as nothing but its
// key events, each written as the key recorder writes it ("12:Enter").
//
// A player says:
//   hello 1 CODE     first, within a few seconds: protocol 1 and the join code
//   back 1 CODE SEAT TOKEN HAVE DIGEST
//                    instead of hello, a player coming back to its seat: the
//                    seat's number and secret token from its welcome, how
//                    many keys of the game it has and their digest
//                    (KeyDigest), so that the host sends only the keys it
//                    lacks and refuses a player whose game is not its own
//   key N NAME       one key typed: N numbers this player's keys from 1, and
//                    NAME is a printable character or a key-script name
//                    (Enter, Up, Ctrl-B, Alt-A, F1...); never a leaving key.
//                    A player may have up to key_window keys unanswered; the
//                    host takes each number once, in order
//   key NAME         the same without a number (a browser's page): played as
//                    it comes
//   done             this player's keyboard has nothing more to type
// The host says:
//   welcome H SEAT TOKEN NEXT PENDING [KEPT]
//                    the code was right; the next H keys are the game so far
//                    (coming back: the keys the player lacks); SEAT and
//                    TOKEN claim the seat again; NEXT is the number of the
//                    player's key the host awaits (those before it were
//                    taken); PENDING of the player's keys taken are still to
//                    come back stamped; KEPT is how many milliseconds the
//                    host keeps the seat of a player whose connection is
//                    lost, so that the player tries to come back for as
//                    long (a welcome without it: the player's own seat time)
//   keys             then one key event a line, as the recorder writes it;
//                    a line "*EVENT" is a key that this player typed
//   dropped REASON   the player's last key was not played, and why
//   end              the host's keys have run out: the game ends here
//   bye REASON       the host leaves; the connection closes
//   refused REASON   the hello was not accepted; the connection closes
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_names.hpp"
#include "platform/message_text.hpp"

namespace td::net {

constexpr int protocol_version = 1;
// The longest message a player may send, in bytes; anything longer is
// dropped unread and the player is disconnected.
constexpr std::size_t player_message_limit = 128;
// The longest message the host sends (a batch of history).
constexpr std::size_t host_message_limit = std::size_t{1} << 20;
// How many keys a player may have sent that the host has not yet played
// or dropped: ten keys typed at once travel together.
constexpr std::size_t key_window = 32;
// The longest a host keeps a lost player's seat, and the longest a player
// keeps trying to come back, whatever a host's welcome says.
constexpr std::chrono::hours longest_seat_time{24};
// The address path of the WebSocket on the host.
constexpr std::string_view play_path = "/play";

// A player's message, checked.
struct PlayerMessage {
  enum class Kind { hello, back, key, done };
  Kind kind = Kind::done;
  std::string code;                     // hello, back: the join code as typed
  int seat = 0;                         // back: the seat's number, from 1
  std::string token;                    // back: the seat's token
  std::size_t have = 0;                 // back: how many keys of the game the player has
  std::uint64_t digest = 0;             // back: their KeyDigest
  KeyBytes key{0, std::nullopt};        // key: its bytes
  std::optional<std::uint64_t> number;  // key: its number, when it has one
};

// Why a player's message is not passed on.
enum class Fault {
  malformed,      // not one of the messages above, or not one key
  not_allowed,    // a leaving key: Ctrl-X leaves only the machine it is typed on
  oversized,      // longer than player_message_limit
  binary,         // a binary message, where only text is spoken
  too_fast,       // more messages than a player can type
  duplicate,      // a key whose number the host has already taken
  out_of_window,  // a key numbered past the next one the host awaits
};
inline constexpr std::size_t fault_count = 7;
// Its name in a "dropped" message, and in the host's counts.
std::string_view fault_name(Fault fault);

struct CheckedMessage {
  std::optional<PlayerMessage> message;
  Fault fault = Fault::malformed;  // when there is no message
};
CheckedMessage check_player_message(std::string_view text);

// The name a key travels under, if it has one (printable characters are
// themselves); keys without a name cannot be sent.
std::optional<std::string> key_message_name(const KeyBytes& key);
// Whether a key leaves the game (Ctrl-X and Alt-O, whose second byte is
// Ctrl-X's code).
bool is_leaving_key(const KeyBytes& key);

std::string hello_message(std::string_view code);
struct SeatClaim {
  int seat = 0;
  std::string token;
  std::size_t have = 0;
  std::uint64_t digest = 0;
};
std::string back_message(std::string_view code, const SeatClaim& claim);

// A digest of a run of stamped keys, key by key, so that a player and a
// host can tell whether one's keys begin with the other's (64-bit FNV-1a
// over each token and a line break).
class KeyDigest {
 public:
  void add(std::string_view token);
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325u;
};
// Sixteen lower-case hex digits, and back.
std::string digest_text(std::uint64_t digest);
std::optional<std::uint64_t> parse_digest(std::string_view text);
// "key N NAME".
std::string key_message(std::string_view name, std::uint64_t number);

// A message from the host, as the player reads it.
struct HostMessage {
  enum class Kind { welcome, keys, dropped, end, bye, refused };
  Kind kind = Kind::bye;
  std::size_t history = 0;  // welcome
  int seat = 0;             // welcome: 0 from a host that keeps no seats
  std::string token;        // welcome
  std::uint64_t next = 1;   // welcome
  std::size_t pending = 0;  // welcome
  // welcome: how long the host keeps this player's seat while its
  // connection is lost; none when the host does not say
  std::optional<std::chrono::milliseconds> seat_time;
  std::vector<std::string> events;  // keys: one recorder token each
  std::vector<bool> own;            // keys: typed by this player
  std::string reason;               // dropped, bye, refused
};
// "welcome H SEAT TOKEN NEXT PENDING KEPT" (the seat time in milliseconds).
std::string welcome_message(std::size_t history, int seat, std::string_view token,
                            std::uint64_t next, std::size_t pending,
                            std::chrono::milliseconds seat_time);
// Throws std::runtime_error with one line when the message is not the host's.
HostMessage parse_host_message(std::string_view text);

}  // namespace td::net
