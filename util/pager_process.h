#pragma once
// A pager as a process: a program started through /bin/sh -c, reading from a pipe what korq
// writes, with the terminal as its own for keys and display; and a text editor on a file. The
// only place korq starts a program; the platform code (fork, exec, pipe, signals, terminal
// modes) is here.
#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

namespace korq {

// A running pager. While it runs, Ctrl+C is the pager's: korq ignores SIGINT.
class PagerProcess {
 public:
  virtual ~PagerProcess() = default;
  // Hands text to the pager; false once it reads no more (it was quit): the rest is for no one.
  // The process must ignore SIGPIPE (korq does, from main), or a quit pager would end it.
  virtual bool write(std::string_view text) = 0;
  // Ends the pager's input and waits for it to end; SIGINT and the terminal's modes are then
  // as they were before it started. Its exit status (128 + the signal that ended it).
  virtual int finish() = 0;
};

// What starts pagers.
class PagerLauncher {
 public:
  virtual ~PagerLauncher() = default;
  // Starts command; fails with the reason it cannot start (the program that the command
  // starts with is not found, no process can be made).
  virtual Result<std::unique_ptr<PagerProcess>> start(const std::string& command) = 0;
};

// Pagers of this process: /bin/sh -c COMMAND with a pipe as its standard input and korq's
// standard output and error, LESS=FRSXK in its environment unless LESS is set (less then
// quits on Ctrl+C as on q).
std::unique_ptr<PagerLauncher> newPagerLauncher();

// Asks the pager that runs now, if any, to end (SIGTERM): for a process that was asked to
// end while it waits for its pager. Async-signal-safe.
void endRunningPager();

// Runs `command FILE` through /bin/sh -c (the command may hold arguments: "code -w") with
// korq's terminal, and waits for it; korq ignores Ctrl+C meanwhile, and the terminal's modes
// are put back as they were. Its exit status (128 + the signal that ended it); fails when no
// process can be made.
Result<int> runEditor(const std::string& command, const std::string& file);

// Whether program names an executable file: a path when it holds a slash, else a file in one
// of the folders of path (a PATH value; null or empty: none).
bool findsProgram(std::string_view program, const char* path);

// The program a shell command line starts with: its first word after any NAME=value words
// (quotes are not interpreted).
std::string_view commandProgram(std::string_view command);

}  // namespace korq
