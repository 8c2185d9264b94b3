/*
 * Holds a result's text until it is known whether the window can show it, then sends it to the
 * console or to a pager. In the holding state write both keeps the text and feeds it to
 * ScreenRows, whose row count, or the byte limit, triggers startPager. That moves on to paging, or
 * to failed when the launch is refused, and from then on text is no longer held. endPaging settles
 * whichever state was reached and returns to off.
 */
#include "present/pager.h"

#include <utility>

#include "util/unicode.h"
#include "util/utf8.h"
#include "util/visible.h"

namespace korq {
namespace {

// Output held beyond this many bytes pages whatever its rows (text of zero-width characters).
constexpr std::size_t kMaxHeld = 1 << 20;

}  // namespace

std::string pagerCommand(std::string_view configured, const char* envPager, bool lessFound) {
  if (!configured.empty()) return std::string(configured);
  if (envPager && *envPager) return envPager;
  return lessFound ? "less -SRXF" : "";
}

void ScreenRows::feed(std::string_view piece) {
  std::string joined;
  if (!partial_.empty()) {
    // The view is pointed at joined, which therefore has to live as long as the loop below.
    joined = partial_ + std::string(piece);
    partial_.clear();
    piece = joined;
  }
  for (std::size_t i = 0; i < piece.size();) {
    const auto c = static_cast<unsigned char>(piece[i]);
    if (escape_ != Escape::none) {
      if (escape_ == Escape::start) {
        escape_ = c == '[' ? Escape::csi : Escape::none;
      } else if (c >= 0x40 && c <= 0x7E) {
        escape_ = Escape::none;  // the final byte of a control sequence
      }
      ++i;
      continue;
    }
    int width = 0;
    std::size_t length = 1;
    switch (c) {
      case 0x1B:
        escape_ = Escape::start;
        break;
      case '\n':
        ++rows_;
        column_ = 0;
        break;
      case '\r':
        column_ = 0;
        break;
      case '\t':
        // A tab runs to the next multiple of 8: from column 1 it takes 7, from column 8 a full 8.
        width = 8 - column_ % 8;
        break;
      default:
        if (c >= 0x80) {
          if (i + utf8::announcedLength(c) > piece.size()) {
            partial_ = std::string(piece.substr(i));  // the rest of it comes with the next piece
            return;
          }
          const utf8::CodePoint cp = utf8::decodeAt(piece, i);
          width = unicode::displayWidth(cp.value);
          length = cp.length;
        } else {
          width = unicode::displayWidth(c);
        }
    }
    if (width > 0) {
      // The row ends only when a further character does not fit, so 80 characters and a newline on
      // 80 columns count as one row, not two.
      if (column_ + width > columns_) {
        ++rows_;
        column_ = 0;
      }
      column_ += width;
    }
    i += length;
  }
}

void PagedConsole::startPaging(std::string command, int rows, int columns) {
  state_ = State::holding;
  command_ = std::move(command);
  // With 24 rows, 23 may be filled; the 24th starts the pager.
  fitRows_ = rows - 1;  // a row is left for the prompt
  rows_ = std::make_unique<ScreenRows>(columns);
  held_.clear();
  outcome_ = {};
}

void PagedConsole::startPager() {
  console_.flush();  // what went before shows above the pager's first screen
  auto started = launcher_->start(command_);
  if (!started) {
    state_ = State::failed;
    outcome_.failure = visible(started.error());
    // The rest of the result follows directly, since write passes text through in the failed
    // state, so the order is kept.
    console_.write(held_);
    held_.clear();
    return;
  }
  state_ = State::paging;
  pager_ = std::move(*started);
  outcome_.paged = true;
  if (!pager_->write(held_)) {
    outcome_.pagerQuit = true;
    if (onQuit_) onQuit_();
  }
  held_.clear();
}

bool PagedConsole::write(std::string_view text) {
  switch (state_) {
    case State::off:
    case State::failed:
      return console_.write(text);
    case State::holding:
      held_.append(text);
      rows_->feed(text);
      if (rows_->rows() > fitRows_ || held_.size() > kMaxHeld) startPager();
      return true;
    case State::paging:
      // Testing pagerQuit first keeps text from a pager that has quit and makes onQuit_ run once
      // per result.
      if (!outcome_.pagerQuit && !pager_->write(text)) {
        outcome_.pagerQuit = true;
        if (onQuit_) onQuit_();
      }
      return true;
  }
  return true;
}

void PagedConsole::flush() {
  if (state_ == State::off || state_ == State::failed) console_.flush();
}

void PagedConsole::discard() {
  if (state_ == State::holding) held_.clear();
  if (state_ == State::off || state_ == State::failed) console_.discard();
}

PagedConsole::Outcome PagedConsole::endPaging() {
  if (state_ == State::holding) console_.write(held_);
  if (state_ == State::paging) {
    const int status = pager_->finish();
    pager_.reset();
    if (status == 126 || status == 127) {
      outcome_.failure =
          "pager \"" + visible(command_) + "\" ended with status " + std::to_string(status);
    }
  }
  held_.clear();
  rows_.reset();
  state_ = State::off;
  // Leaves an empty outcome behind.
  return std::exchange(outcome_, {});
}

}  // namespace korq
