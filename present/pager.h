#pragma once
// Long results through a pager: a console that holds a result's output until it would not
// fit the window, and then hands it, and the rest of the result, to a pager.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "present/sink.h"
#include "util/pager_process.h"

namespace korq {

// The pager's command: the configured one, else $PAGER (envPager, may be null), else
// "less -SRXF" when less is found; empty (no pager) when there is none of these.
std::string pagerCommand(std::string_view configured, const char* envPager, bool lessFound);

// The rows a text takes on a screen `columns` wide: each line one row, or more where it wraps
// (a character that would pass the right edge starts a new row); escape sequences take no
// room. Fed in pieces.
class ScreenRows {
 public:
  explicit ScreenRows(int columns) : columns_(columns < 1 ? 1 : columns) {}
  void feed(std::string_view text);
  // Rows filled so far, the one being written included.
  long long rows() const { return rows_ + (column_ > 0 ? 1 : 0); }

 private:
  int columns_;
  long long rows_ = 0;  // rows ended
  int column_ = 0;      // columns used in the row being written
  enum class Escape : char { none, start, csi, string } escape_ = Escape::none;
  std::string partial_;  // the bytes of a character split between two pieces
};

// A console that can page a result: between startPaging and endPaging it holds the output
// (flushes hold it too) while it fits in the window with a row left for the prompt; then
// starts the pager, hands it what it held and everything after. Outside of that it passes
// everything through to the console. Write failures of the pager are not the writer's
// concern: a quit pager makes the rest of the result go nowhere, and writes still succeed,
// so a copy of the output beside the console goes on.
class PagedConsole : public ConsoleWriter {
 public:
  PagedConsole(ConsoleWriter& console, std::unique_ptr<PagerLauncher> launcher)
      : console_(console), launcher_(std::move(launcher)) {}

  // Holds the output from now on, for a window of rows x columns and the pager command.
  void startPaging(std::string command, int rows, int columns);

  struct Outcome {
    bool paged = false;       // the pager ran
    bool pagerQuit = false;   // it was quit before the end of the result
    std::string failure;      // it could not start (the result went to the console), or ended
                              // with the status of a command that could not run (126, 127)
  };
  // The end of the result: output held goes to the console as it is; a pager gets the end of
  // its input and is waited for. Passes everything through again.
  Outcome endPaging();
  // Whether a pager is running now (it quit or not).
  bool paging() const { return state_ == State::paging; }
  // Called when the pager stopped reading before the end of the result.
  void onPagerQuit(std::function<void()> f) { onQuit_ = std::move(f); }

  bool write(std::string_view text) override;
  void flush() override;
  void discard() override;

 private:
  enum class State : char { off, holding, paging, failed };
  void startPager();

  ConsoleWriter& console_;
  std::unique_ptr<PagerLauncher> launcher_;
  std::function<void()> onQuit_;
  State state_ = State::off;
  std::string command_;
  long long fitRows_ = 0;
  std::unique_ptr<ScreenRows> rows_;
  std::string held_;
  std::unique_ptr<PagerProcess> pager_;
  Outcome outcome_;
};

}  // namespace korq
