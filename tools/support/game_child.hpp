// SPDX-License-Identifier: GPL-3.0-or-later
// The game run as a child of a measuring tool: started with its arguments
// and any settings of its environment, its standard error read until the
// line that says where it listens, and every line after handed to the
// tool's reader on a thread of its own, so that the game never waits on a
// full pipe. The child holds none of the tool's descriptors but its three.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace td::tools {

class GameChild {
 public:
  // Reads what the tool needs of the line that says where the game
  // listens; false for any other line.
  using Announced = std::function<bool(const std::string& line)>;
  using LaterLine = std::function<void(const std::string& line)>;

  GameChild() = default;
  ~GameChild() { stop(); }
  GameChild(const GameChild&) = delete;
  GameChild& operator=(const GameChild&) = delete;

  // Throws std::runtime_error when the game cannot be started or ends
  // before it says where it listens.
  void start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             const Announced& announced, LaterLine later = {});
  // Waits for the game to end by itself for at most `patience`, then sends
  // the signal; waits for it to end and for its last lines.
  void stop(int signal, std::chrono::milliseconds patience = std::chrono::milliseconds::zero());
  void stop();  // with SIGTERM, at once

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::FILE* stderr_ = nullptr;
  std::thread reader_;
};

}  // namespace td::tools
