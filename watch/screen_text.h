#pragma once
// The pure parts of a watch that replaces the screen: the cells of a table that changed since
// the run before, and the frame of one run cut to the window.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korq::watch {

// Byte ranges [first, second) of a line.
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// For each line of cur: the cells whose text differs from the same cell (by position between
// the column bars) of the same line of prev. A cell's range is its text without the padding,
// or the whole cell when it is blank. Lines without a bar (titles, borders, footers) have no
// cells; a line that prev does not have, or that has fewer cells there, counts as changed.
// No marks at all when prev is empty (the first run).
std::vector<Ranges> changedCells(const std::vector<std::string>& prev,
                                 const std::vector<std::string>& cur, std::string_view bar);

// The line with each range in reverse video.
std::string markRanges(std::string_view line, const Ranges& ranges);

// The start of a line that fits in width terminal columns; escape sequences (ESC [ ... final)
// take no columns and are kept whole. Attributes are reset at the end of a line that set any.
std::string cutToWidth(std::string_view line, int width);

// The text split into lines at line feeds (no empty last line for a final line feed).
std::vector<std::string> splitLines(std::string_view text);

// One frame: the header, the failure (in red unless noColor), then the result's lines, each
// cut to width, as many as fit in height rows. Drawn from the top left over what is there,
// each row's rest and the rows below cleared, so a frame replaces the one before without a
// blank flash.
std::string frameText(std::string_view header, std::string_view failure,
                      const std::vector<std::string>& lines, int width, int height, bool noColor);

}  // namespace korq::watch
