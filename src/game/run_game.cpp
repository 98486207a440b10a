// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/run_game.hpp"

#include <memory>

#include "game/game.hpp"

namespace td {

RunEnd run_game(Platform& platform, GameEvents* events,
                const std::function<void(const Game&)>& made) {
  // The game holds both pages: too large for the stack of every platform.
  auto game = std::make_unique<Game>(platform, events);
  if (made) made(*game);
  try {
    game->start_up();
  } catch (const Leave& leave) {
    return {RunEnd::Reason::left, leave.status};
  } catch (const ScriptEnded&) {
    return {RunEnd::Reason::script_ended, 0};
  }
}

}  // namespace td
