// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/failure_shown.hpp"

namespace td {
namespace {

// Carries a failure line from the thread that met it to the game's thread and keeps it on view.
// The sign stores the line under a mutex and wakes the frontend; the next key test or pump takes
// it and redraws title and status. What the layers above set is remembered, so that it can stand
// beside the failure, which stays until a newer one replaces it.
constexpr const char* game_title = "Tickertape Duel";

std::string beside(const std::string& failure, const std::string& other) {
  return other.empty() ? failure : failure + " | " + other;
}

}  // namespace

void FailureSign::tell(const std::string& line) {
  std::lock_guard lock(mutex_);
  waiting_ = line;
  if (frontend_ != nullptr) frontend_->wake();
}

void FailureSign::attach(Platform* frontend) {
  std::lock_guard lock(mutex_);
  frontend_ = frontend;
}

std::optional<std::string> FailureSign::take() {
  std::lock_guard lock(mutex_);
  std::optional<std::string> line = std::move(waiting_);
  // A moved-from optional still holds a value, so without this the next take would report a line
  // again.
  waiting_.reset();
  return line;
}

FailureShown::FailureShown(Platform& frontend, FailureSign& sign)
    : PlatformLayer(frontend), sign_(sign) {
  sign_.attach(&frontend);
}

// tell wakes the frontend under the same lock, so after this no thread reaches it through the
// sign.
FailureShown::~FailureShown() { sign_.attach(nullptr); }

KeyTest FailureShown::test_for_key() {
  show_new_failure();
  return inner_.test_for_key();
}

void FailureShown::pump() {
  show_new_failure();
  inner_.pump();
}

void FailureShown::set_title(const std::string& title) {
  title_above_ = title;
  inner_.set_title(failure_ ? beside(*failure_, title_above_.empty() ? game_title : title_above_)
                            : title_above_);
}

void FailureShown::set_status(const std::string& line) {
  status_above_ = line;
  inner_.set_status(failure_ ? beside(*failure_, status_above_) : status_above_);
}

void FailureShown::show_new_failure() {
  std::optional<std::string> line = sign_.take();
  if (!line) return;
  failure_ = std::move(line);
  inner_.set_title(beside(*failure_, title_above_.empty() ? game_title : title_above_));
  inner_.set_status(beside(*failure_, status_above_));
}

}  // namespace td
