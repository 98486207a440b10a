// SPDX-License-Identifier: GPL-3.0-or-later
// The errors that the program tells its user and ends on: each is one line
// (what()) and means an exit status. Every such error derives from
// UserError, and the program prints them in one place.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace td {

// A run that failed on the way: a file it could not write, a network that
// broke. Also the status of any error the program did not expect.
inline constexpr int failure_status = 1;
// What was asked cannot be done as asked: a bad command line, a key script
// that is not one, a frontend that cannot start here, a game not saved.
inline constexpr int usage_status = 2;

class UserError : public std::runtime_error {
 public:
  UserError(const std::string& line, int exit_status)
      : std::runtime_error(line), exit_status_(exit_status) {}
  int exit_status() const { return exit_status_; }

 private:
  int exit_status_;
};

// Told of a failure that does not end the program at once (a write that
// failed while the game goes on), to be told when it can be.
using FailureNotice = std::function<void(const std::string& line)>;

// The status the program ends with when the error ends it.
inline int exit_status_of(const std::exception& error) {
  const auto* user_error = dynamic_cast<const UserError*>(&error);
  return user_error != nullptr ? user_error->exit_status() : failure_status;
}

}  // namespace td
