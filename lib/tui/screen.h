#pragma once
// The terminal side of the full-screen views, on ncursesw. Everything it makes the terminal
// do goes through curses: the alternate screen, raw keys (Ctrl+C and Ctrl+Z arrive as keys),
// keypad and mouse button reports, the hidden cursor, and the eight colours on the
// terminal's own background. SIGTERM, SIGHUP or SIGINT while a screen is up end it in order
// on its own thread (a kTerminate event), then take their earlier course; a second one gets
// the terminal back at once with fixed strings and the saved terminal modes (restoreNow).
// SIGTSTP from outside arrives as a kSuspend event, for the screen's thread to call
// suspend(); SIGCONT as kResume, after which the whole screen is drawn anew.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/tui/canvas.h"
#include "lib/tui/widgets.h"
#include "util/result.h"

namespace korq::tui {

// Event identifiers besides typed characters (which are their own text, "q" for q).
inline constexpr std::string_view kCtrlC = "<C-c>";
inline constexpr std::string_view kResize = "<Resize>";
// SIGTERM, SIGHUP or SIGINT arrived: the screen is to end.
inline constexpr std::string_view kTerminate = "<Terminate>";
// SIGTSTP arrived: the screen is to suspend().
inline constexpr std::string_view kSuspend = "<Suspend>";
// The process was continued after a stop: the next show() draws every cell again.
inline constexpr std::string_view kResume = "<Resume>";

// What a full-screen view needs of a terminal. All calls on one thread.
class Screen {
 public:
  virtual ~Screen() = default;
  // Whether start() could take this terminal over, found without taking it; the failure
  // is the one start() would give.
  virtual Status check() const = 0;
  // Takes the terminal over; fails when it cannot (nothing is left changed then).
  virtual Status start() = 0;
  // Gives the terminal back as it was; does nothing when not started. Safe to call twice.
  virtual void stop() = 0;
  // Gives the terminal back and stops the process as Ctrl+Z at a shell does; returns once
  // the process is continued, with the terminal taken over again, the size read anew and
  // every cell to be drawn by the next show(). Does nothing when not started.
  virtual void suspend() = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual const Glyphs& glyphs() const = 0;
  // Puts the canvas on the terminal (what fits of it) with one refresh.
  virtual void show(const Canvas& canvas) = 0;
  // Descriptors that become readable when events are waiting.
  virtual std::vector<int> eventFds() const = 0;
  // Appends the identifiers of every event that is ready; never blocks.
  virtual void readEvents(std::vector<std::string>& out) = 0;
};

// The curses screen on a terminal's input and output descriptors.
std::unique_ptr<Screen> newTerminalScreen(int inFd, int outFd);

// Identifier of a curses key: a character's text ("q", "é"), "<C-c>" and the other control
// keys as "<C-x>", named keys ("<Enter>", "<Up>", "<F5>", "<Resize>"), "<Key N>" otherwise.
std::string keyName(bool functionKey, unsigned code);
// Identifier of a mouse report from its curses button state bits.
std::string mouseName(unsigned long buttonState);

// For signal handlers and exit hooks: if a curses screen is up, leave the alternate screen,
// show the cursor, reset colours, stop mouse and keypad reports and put back the terminal
// modes it had before. Async-signal-safe.
void restoreNow();

// Whether SIGTERM or SIGHUP arrived during a full-screen view: korq is ending, callers show
// no further screens.
bool endRequested();

}  // namespace korq::tui
