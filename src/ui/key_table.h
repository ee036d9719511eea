// The key tables through which every screen dispatches: a table of key codes and the action
// each one stands for, kept next to the screen it serves, and the one lookup for all of them.
#pragma once

#include <array>
#include <cstddef>

#include "ui/screen.h"

namespace ui {

template <class Action>
struct KeyBinding {
  KeyCode key;
  Action action;
};

// The action bound to key in the table (the first binding of it), or fallback.
template <class Action, std::size_t N>
constexpr Action find_action(const std::array<KeyBinding<Action>, N>& table, KeyCode key,
                             Action fallback) {
  for (const KeyBinding<Action>& binding : table)
    if (binding.key == key) return binding.action;
  return fallback;
}

}  // namespace ui
