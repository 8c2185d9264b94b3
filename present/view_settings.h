#pragma once
#include <optional>
#include <string_view>

#include "util/ascii.h"

namespace korq {

// The view a result is shown in.
enum class OutputMode { pretty, json, play, table, csv, tsv, ndjson };

// The views a result can start in (the configuration's "output", the -format flag), by name;
// the play view needs a terminal of its own and is chosen only at the prompt.
inline constexpr struct {
  std::string_view name;
  OutputMode mode;
} kStartViews[] = {
    {"pretty", OutputMode::pretty}, {"table", OutputMode::table}, {"json", OutputMode::json},
    {"csv", OutputMode::csv},       {"tsv", OutputMode::tsv},     {"ndjson", OutputMode::ndjson},
};

// The start view of that name, in any letter case; nullopt for any other text.
inline std::optional<OutputMode> startViewNamed(std::string_view name) {
  for (const auto& v : kStartViews) {
    if (ascii::equalFold(v.name, name)) return v.mode;
  }
  return std::nullopt;
}

// How results are shown: changed by shell commands, read by the views and the play view.
struct ViewSettings {
  OutputMode outputMode = OutputMode::pretty;
  bool disableNil = false;  // the pretty view leaves out null cells, the table leaves them empty
  double playSpeed = 1.0;   // the play view's speed factor
  bool pager = true;        // long results go through the pager (at a terminal prompt only)
  bool boxLines = false;    // the table view draws with box characters (a UTF-8 locale)
};

}  // namespace korq
