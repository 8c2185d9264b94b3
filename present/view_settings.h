#pragma once

namespace korq {

// The view a result is shown in.
enum class OutputMode { pretty, json, play };

// How results are shown: changed by shell commands, read by the views and the play view.
struct ViewSettings {
  OutputMode outputMode = OutputMode::pretty;
  bool disableNil = false;  // the pretty view leaves out null cells
  double playSpeed = 1.0;   // the play view's speed factor
};

}  // namespace korq
