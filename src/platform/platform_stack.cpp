// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform_stack.hpp"

#include <utility>

namespace td {

// Each layer is made over whatever is on top at that moment and then becomes the top itself, so
// the order of these ifs is the order of the stack. A key test enters at the recorder, made last,
// and falls from layer to layer until one answers it or the frontend does.
PlatformStack::PlatformStack(Platform& frontend, PlatformStackPlan plan) : top_(&frontend) {
  if (plan.keyboard_script || plan.keyboard_script_coming) {
    add_new<ScriptedKeys>(std::move(plan.keyboard_script).value_or(KeyScript{}),
                          std::move(plan.keyboard_script_coming));
  }
  if (plan.keys_from_elsewhere) add(plan.keys_from_elsewhere(*top_));
  if (plan.quiet_replay) {
    quiet_ = &add_new<QuietUntilLive>();
    if (plan.replay_watch) add(plan.replay_watch(*top_));
  }
  if (plan.replayed_keys || plan.replayed_keys_coming) {
    add_new<ScriptedKeys>(std::move(plan.replayed_keys).value_or(KeyScript{}),
                          std::move(plan.replayed_keys_coming));
  }
  auto& recorder = add_new<KeyRecorder>();
  for (KeySink* sink : plan.sinks) recorder.add_sink(*sink);
}

// Each layer goes before the one beneath it.
PlatformStack::~PlatformStack() {
  while (!layers_.empty()) layers_.pop_back();
}

void PlatformStack::add(std::unique_ptr<Platform> layer) {
  // Taken before the move, which leaves layer null. The layers are on the heap, so top_ and quiet_
  // stay valid when the vector grows.
  top_ = layer.get();
  layers_.push_back(std::move(layer));
}

template <class Layer, class... Arguments>
Layer& PlatformStack::add_new(Arguments&&... arguments) {
  auto layer = std::make_unique<Layer>(*top_, std::forward<Arguments>(arguments)...);
  Layer& made = *layer;
  add(std::move(layer));
  return made;
}

}  // namespace td
