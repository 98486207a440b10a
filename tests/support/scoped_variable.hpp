// SPDX-License-Identifier: GPL-3.0-or-later
// An environment variable that a test sets (or unsets) for a while, and
// that is as it was again once the test is done with it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace td::testing {

class ScopedVariable {
 public:
  // Kept as it is until set.
  explicit ScopedVariable(const char* name) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
  }
  // Set to the value, or unset when there is none.
  ScopedVariable(const char* name, const char* value) : ScopedVariable(name) { set(value); }
  ScopedVariable(const char* name, const std::string& value) : ScopedVariable(name) {
    set(value.c_str());
  }
  ~ScopedVariable() { set(old_ ? old_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  void set(const char* value) const {
    if (value != nullptr) {
      ::setenv(name_.c_str(), value, 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  void set(const std::string& value) const { set(value.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace td::testing
