/*
 * Runs a program in a private tmux server so that tests can send it input and read back the screen
 * it draws. The constructor starts a detached session, and every later call runs one short tmux
 * client through tmux(), which names the same socket and so reaches that server. The program
 * reacts to input in its own time, so a test should wait with waitScreen() before it reads the
 * result. The destructor ends the server.
 */
#include "tests/e2e/tmux_run.h"

#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "tests/support/slowdown.h"

namespace korq::testing {

namespace {
// Makes one shell word of s. A single quote cannot be escaped inside single quotes, so it closes
// them, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}
}  // namespace

bool TmuxRun::available() { return ::access("/usr/bin/tmux", X_OK) == 0; }

TmuxRun::TmuxRun(const std::string& command, const std::map<std::string, std::string>& env,
                 int cols, int rows, const std::string& cwd)
    : socket_(dir_.file("tmux.sock")) {
  // exec and env each replace their own process, so a simple command becomes the pane's process,
  // the one pid() reports. Values are quoted, but the command is not, so the shell splits it into
  // words.
  std::string line = "exec env";
  for (const auto& [k, v] : env) line += " " + k + "=" + quoted(v);
  line += " " + command;
  // The window stays after the program ends, so its last screen can still be read.
  tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(cols), "-y",
        std::to_string(rows), "-c", cwd.empty() ? dir_.path() : cwd, line});
  tmux({"set-option", "-g", "remain-on-exit", "on"});
}

TmuxRun::~TmuxRun() { tmux({"kill-server"}); }

ProcessResult TmuxRun::tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {"-S", socket_};
  all.insert(all.end(), args.begin(), args.end());
  return runProcess("/usr/bin/tmux", all, {}, dir_.path());
}

void TmuxRun::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

// With -l the text is sent letter by letter, so "Enter" types five letters, where keys() would
// press the key.
void TmuxRun::type(const std::string& text) { tmux({"send-keys", "-l", text}); }

void TmuxRun::paste(const std::string& text) {
  writeFile(dir_.file("paste"), text);
  tmux({"load-buffer", "-b", "p", dir_.file("paste")});
  // -p adds bracketed paste marks if the program has asked for them, and -d deletes the buffer
  // afterwards.
  tmux({"paste-buffer", "-p", "-d", "-b", "p"});
}

void TmuxRun::resize(int cols, int rows) {
  tmux({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

std::string TmuxRun::screen() const { return tmux({"capture-pane", "-p"}).out; }

std::string TmuxRun::screenWithAttributes() const { return tmux({"capture-pane", "-p", "-e"}).out; }

std::string TmuxRun::scrollback() const { return tmux({"capture-pane", "-p", "-S", "-"}).out; }

std::vector<std::string> TmuxRun::rows() const { return rowsOf(screen()); }

std::vector<std::string> TmuxRun::rowsOf(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    // Without a final line feed the last row runs to the end of the text; with one, no empty row
    // is added. "a\n\nb\n" gives "a", "" and "b".
    std::size_t lf = text.find('\n', at);
    out.push_back(text.substr(at, lf - at));
    at = lf == std::string::npos ? text.size() : lf + 1;
  }
  return out;
}

std::pair<int, int> TmuxRun::cursor() const {
  const std::string xy = tmux({"display-message", "-p", "#{cursor_x} #{cursor_y}"}).out;
  // For "12 5" the first atoi stops at the space and gives 12; the second starts at the space,
  // skips it and gives 5.
  return {std::atoi(xy.c_str()), std::atoi(xy.c_str() + xy.find(' '))};
}

bool TmuxRun::waitScreen(const std::function<bool(const std::string&)>& ok,
                         std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + scaled(limit);
  for (;;) {
    // The screen is tested before the clock, so ok runs at least once, even with a limit of zero.
    if (ok(screen())) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string TmuxRun::terminalModes() const {
  std::string tty = tmux({"display-message", "-p", "#{pane_tty}"}).out;
  while (!tty.empty() && tty.back() == '\n') tty.pop_back();
  return runProcess("/bin/sh", {"-c", "stty -a < " + tty}, {}, "/").out;
}

int TmuxRun::pid() const {
  // The leading "0" turns an empty reply into 0 where stoi would throw; "1234\n" still reads as
  // 1234.
  return std::stoi("0" + tmux({"display-message", "-p", "#{pane_pid}"}).out);
}

}  // namespace korq::testing
