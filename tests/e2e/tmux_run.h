#pragma once
// A program in a real terminal emulator: a private tmux server runs it in a window of a
// given size; the test types keys into it and reads the screen as a person would see it.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/process.h"

namespace korq::testing {

class TmuxRun {
 public:
  // Starts command (a shell command line) with env in a window of cols x rows, in the folder
  // cwd (empty: a private temporary folder).
  TmuxRun(const std::string& command, const std::map<std::string, std::string>& env, int cols,
          int rows, const std::string& cwd = "");
  ~TmuxRun();
  TmuxRun(const TmuxRun&) = delete;
  TmuxRun& operator=(const TmuxRun&) = delete;

  static bool available();

  // Keys in tmux's send-keys names ("q", "Enter", "C-c"), one per element.
  void keys(const std::vector<std::string>& names);
  void key(const std::string& name) { keys({name}); }
  // Text typed literally.
  void type(const std::string& text);
  // Text pasted as a terminal pastes it (bracketed, when the program asked for that).
  void paste(const std::string& text);
  void resize(int cols, int rows);

  // The visible screen, one line per row (trailing blanks dropped by tmux).
  std::string screen() const;
  // The visible screen with the escape sequences of its colours and attributes.
  std::string screenWithAttributes() const;
  // The lines scrolled off the top, then the visible screen.
  std::string scrollback() const;
  std::vector<std::string> rows() const;
  // A captured screen split into its rows.
  static std::vector<std::string> rowsOf(const std::string& screen);
  // The cursor's column and row.
  std::pair<int, int> cursor() const;
  // Waits until the rows satisfy done, or ten seconds (scaled) pass.
  template <typename F>
  bool waitUntil(F done) {
    return waitScreen([&](const std::string& s) { return done(rowsOf(s)); });
  }
  // Waits until the screen satisfies ok (checked every 20 ms) or limit (scaled) passes.
  bool waitScreen(const std::function<bool(const std::string&)>& ok,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool waitText(const std::string& text,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return waitScreen([&](const std::string& s) { return s.find(text) != std::string::npos; },
                      limit);
  }
  // `stty -a` of the window's terminal.
  std::string terminalModes() const;
  // The pid of the program in the window.
  int pid() const;

 private:
  ProcessResult tmux(const std::vector<std::string>& args) const;
  TempDir dir_;
  std::string socket_;
};

}  // namespace korq::testing
