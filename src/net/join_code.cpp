// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/join_code.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace td::net {
namespace {

// Makes, checks and compares join codes. Fresh codes are built from single random bytes mapped
// onto the alphabet. A code that is typed or kept goes through normalise_join_code first, so case,
// dashes and spaces never decide a result. Both makers return the shown form, with its dash.
std::uint8_t random_byte() {
  for (;;) {
    std::uint8_t byte = 0;
    const ssize_t got = ::getrandom(&byte, 1, 0);
    if (got == 1) return byte;
    // A call interrupted by a signal is tried again; any other error throws, so no code is made
    // from a byte that was not filled.
    if (got < 0 && errno != EINTR) {
      throw std::runtime_error(std::string("no random bytes from the system for the join code (") +
                               std::strerror(errno) + ")");
    }
  }
}

}  // namespace

std::string make_join_code() {
  // With 31 symbols the limit below is 8 * 31 = 248, so bytes 248 to 255 are drawn again.
  const auto symbols = static_cast<unsigned>(join_code_alphabet.size());
  // Bytes at or past the largest multiple of the alphabet's size are drawn
  // again, so that every character is equally likely.
  const unsigned limit = 256 / symbols * symbols;
  std::string code;
  while (code.size() < join_code_length) {
    const unsigned byte = random_byte();
    if (byte >= limit) continue;
    code += join_code_alphabet[byte % symbols];
  }
  return code.substr(0, 4) + "-" + code.substr(4);
}

std::optional<std::string> chosen_join_code(std::string_view typed) {
  const std::string code = normalise_join_code(typed);
  // Normalising keeps unknown characters, so a typed O or tab is rejected here; "k7wq 3mzd" passes
  // and becomes "K7WQ-3MZD".
  if (code.size() != join_code_length ||
      code.find_first_not_of(join_code_alphabet) != std::string::npos) {
    return std::nullopt;
  }
  return code.substr(0, 4) + "-" + code.substr(4);
}

std::string normalise_join_code(std::string_view typed) {
  std::string code;
  for (const char c : typed) {
    if (c == '-' || c == ' ') continue;
    code += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return code;
}

bool join_code_matches(std::string_view host_code, std::string_view typed) {
  const std::string want = normalise_join_code(host_code);
  const std::string got = normalise_join_code(typed);
  // Every character of a code-long stretch is compared, whatever was typed.
  unsigned difference = got.size() == want.size() ? 0u : 1u;
  // The loop runs over the host's code: missing characters compare as '\0', and extra ones have
  // already set difference through the length.
  for (std::size_t i = 0; i < want.size(); ++i) {
    const char typed_char = i < got.size() ? got[i] : '\0';
    difference |= static_cast<unsigned>(static_cast<unsigned char>(typed_char) ^
                                        static_cast<unsigned char>(want[i]));
  }
  return difference == 0;
}

}  // namespace td::net
