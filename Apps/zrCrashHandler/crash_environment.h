#pragma once

#include <optional>
#include <string>

// The value of an environment variable as UTF-8; nothing when it is unset.
std::optional<std::string> environmentVariable(const char* name);

// Whether a dialog shown now would reach a person: on Linux an X or Wayland
// display (not Qt's offscreen or minimal platform, where nobody could close
// it); on Windows a visible window station (not a service's).
bool hasInteractiveDisplay();
