// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/standard_error.hpp"

#include <unistd.h>

#include "app/command_line.hpp"
#include "app/output_file.hpp"
#include "platform/message_text.hpp"

namespace td {

void say(std::string_view line) {
  const std::string text = std::string(program_name) + ": " + shown_text(line) + '\n';
  write_all(STDERR_FILENO, text.data(), text.size());
}

void WriteFailures::report(const std::string& line) {
  std::lock_guard lock(mutex_);
  any_ = true;
  if (held_) {
    waiting_.push_back(line);
  } else {
    say(line);
  }
}

void WriteFailures::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void WriteFailures::release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  for (const std::string& line : waiting_) say(line);
  waiting_.clear();
}

bool WriteFailures::any() const {
  std::lock_guard lock(mutex_);
  return any_;
}

}  // namespace td
