#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/tui/screen.h"
#include "player/player.h"
#include "present/view.h"
#include "wire/wire.h"

namespace korq::player {

struct PlayContext {
  ViewContext& view;  // output, the client logger, learnName and the play speed
  // The terminal a player draws on; one per played series.
  std::function<std::unique_ptr<tui::Screen>()> newScreen;
  // The time a player paces its frames by; one per played series.
  std::function<std::unique_ptr<Clock>()> newClock = steadyClock;
  // The speed the next series starts at: the play speed at first, then where + and - left
  // the series before.
  std::optional<double> speed = std::nullopt;
};

// The "play" view of one result: a series of one column is listed as the pretty view lists
// it; every other series is played full-screen, one after another, each followed by an empty
// line once the terminal is back.
void playShow(PlayContext& ctx, const QueryResult& result);
void playResult(PlayContext& ctx, const SeriesRow& series);

// Registers the series' numeric and text columns with the player (in the order they are
// first seen, row by row) and makes one frame per row. A "time" cell gives the frame's stamp
// (milliseconds, fraction dropped); one that is missing or not a number keeps the stamp of
// the frame before (0 for the first).
std::vector<PlayData> buildFrames(Player& p, const SeriesRow& series, const log::Logger& log);

// A time cell's number as whole milliseconds: exact for integers, else the double's value
// with the fraction dropped, held within the range of the stamp.
std::int64_t stampOf(std::string_view text, const log::Logger& log);

// The series' tags as "host=web1 os=linux", in the order received; a repeated key keeps its
// first place and its last value.
std::string tagsText(const SeriesRow& series);

}  // namespace korq::player
