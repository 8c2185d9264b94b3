#pragma once
#include <string>

namespace korq {

// State of the interactive shell: one instance, changed only by shell commands, never saved.
struct ShellSettings {
  std::string outputMode = "pretty";  // "pretty", "json" or "play"
  std::string queryPrefix;            // "M::", "O::", ... or empty
  bool disableNil = false;
  bool echoExplain = false;
  bool fileOutput = false;
  double playSpeed = 1.0;
};

}  // namespace korq
