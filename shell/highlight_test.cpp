/*
 * Checks the colouring of whole lines by flattening the runs into one string, so a missing, extra
 * or misplaced run shows up as a text difference. Uncoloured text leaves no trace in it.
 */
#include "shell/highlight.h"

#include <gtest/gtest.h>

#include <string>

namespace korq {
namespace {

// The runs of a line as "text:sgr" pieces.
std::string runs(std::string_view line) {
  // The run's text and its colour are joined by a colon, so the namespace "M::" in colour 36 reads
  // "M:::36".
  std::string out;
  for (const auto& h : highlightLine(line)) {
    if (!out.empty()) out += ' ';
    out += std::string(line.substr(h.begin, h.end - h.begin)) + ":" + std::string(h.sgr);
  }
  return out;
}

TEST(Highlight, Table) {
  struct Case {
    std::string line, want;
  } cases[] = {
      {"M::cpu", "M:::36"},
      {"metric::cpu:(avg(usage)) by host limit 10", "metric:::36 avg:33 by:35 limit:35 10:34"},
      {"O::host {name = \"web 1\"}", "O:::36 \"web 1\":32"},
      {"M::cpu {host = 'we", "M:::36 {:1;31 'we:1;31"},
      {"avg(usage", "avg:33 (:1;31"},
      {"M::cpu)", "M:::36 ):1;31"},
      {"show_measurement() ORDER BY x DESC", "show_measurement:33 ORDER:35 BY:35 DESC:35"},
      {"olvenix__krql.ABS(x) abs(x) abs", "olvenix__krql.ABS:33 abs:33"},
      {"by(x) mycount(x) 温度 1.5e3", "1.5e3:34"},  // a keyword called, an unknown function
      {"json", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(runs(c.line), c.want) << c.line;
}

}  // namespace
}  // namespace korq
