/*
 * Shows the runs of a watch in one of three ways and picks the way from the terminal and the
 * output mode. watchQuery() builds the clock, the signal handling and a view, then hands them to
 * runWatch(), which calls showRun() after each fetch and onEvents() when a descriptor is ready.
 * The screen view captures a result as text and keeps its lines, so it can mark changes and redraw
 * without a new query; the appended view writes straight to the sink. A view that cannot read a
 * reply clears run.fetched.ok, which runWatch() reads afterwards for its return value.
 */
#include "util/visible.h"
#include "watch/dashboard_view.h"
#include "watch/screen_text.h"
#include "watch/terminal.h"
#include "watch/watch.h"

namespace korq::watch {
namespace {

bool dataOnly(OutputMode mode) {
  return mode == OutputMode::csv || mode == OutputMode::tsv || mode == OutputMode::ndjson ||
         mode == OutputMode::json;
}

// The settings a watch shows results with: the play view's results as text (the play view
// plays series one after another, which a watch cannot wait for), never the pager.
ViewSettings textSettings(const ViewSettings& settings) {
  // Works on a copy, so the session's own settings keep their mode and pager.
  ViewSettings s = settings;
  if (s.outputMode == OutputMode::play) s.outputMode = OutputMode::pretty;
  s.pager = false;
  return s;
}

// Replaces the screen with each run; q or Ctrl+C leave.
class ScreenView : public WatchView {
 public:
  ScreenView(WatchContext& ctx, const WatchPlan& plan, WatchTerminal& term, Interrupts& signals)
      : ctx_(ctx), plan_(plan), term_(term), signals_(signals) {}

  void showRun(RunReport& run) override {
    header_ = headerLine(plan_.interval, run.fetched.sent, run, ctx_.utf8);
    // A good run clears the failure of an earlier one, so it leaves the frame.
    failure_ = run.fetched.ok ? std::string() : run.fetched.failure;
    if (run.fetched.ok) {
      std::string text;
      if (captureResult(ctx_.client, std::move(run.fetched.body), text, noColor())) {
        // Only the latest result is kept: the one before is needed for the marks alone.
        std::vector<std::string> previous = std::move(lines_);
        lines_ = splitLines(text);
        // Marks are worked out for tables alone. In other modes the list is empty, and draw() then
        // shows each line as it is.
        marks_ = ctx_.client.views.view.settings.outputMode == OutputMode::table
                     ? changedCells(previous, lines_, bar())
                     : std::vector<Ranges>();
      } else {
        // Not a reply that can be read: the last good result stays.
        run.fetched.ok = false;
        // splitLines("") has no lines, so front() needs the check for empty text. lines_ and
        // marks_ are left alone here, and the old result stays under the new failure.
        failure_ = text.empty() ? "the reply cannot be read" : splitLines(text).front();
      }
    }
    draw();
  }

  std::vector<int> eventFds() override {
    // 0 is standard input, for the keys.
    std::vector<int> fds = {0};
    if (signals_.fd() >= 0) fds.push_back(signals_.fd());
    return fds;
  }

  bool onEvents() override {
    for (char c : signals_.take()) {
      if (c == 'i' || c == 't') return false;
      if (c == 'w') {
        // The new size is read before drawing. lines_ holds the lines uncut, so a wider window
        // shows more of them without another run.
        term_.readSize();
        draw();
      }
    }
    for (char c : term_.readKeys()) {
      // Ctrl+C comes as the byte 3 when the terminal does not turn it into a signal.
      if (c == 'q' || c == 'Q' || c == '\x03') return false;
    }
    return true;
  }

 private:
  bool noColor() const { return ctx_.client.sink.noColor(); }
  std::string_view bar() const { return ctx_.client.views.view.settings.boxLines ? "\u2502" : "|"; }

  void draw() {
    std::vector<std::string> shown;
    shown.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      // Reverse video is no colour: it shows under NO_COLOR too.
      shown.push_back(i < marks_.size() && !marks_[i].empty()
                          ? markRanges(lines_[i], marks_[i])
                          : lines_[i]);
    }
    ctx_.console.write(
        frameText(header_, failure_, shown, term_.width(), term_.height(), noColor()));
    ctx_.console.flush();
  }

  WatchContext& ctx_;
  const WatchPlan& plan_;
  WatchTerminal& term_;
  Interrupts& signals_;
  std::string header_, failure_;
  std::vector<std::string> lines_;
  std::vector<Ranges> marks_;
};

// The appended form, woken by the signals that end a watch.
class StreamView : public AppendView {
 public:
  StreamView(WatchContext& ctx, const WatchPlan& plan, Interrupts& signals)
      : AppendView(ctx, plan), signals_(signals) {}
  std::vector<int> eventFds() override {
    if (signals_.fd() < 0) return {};
    return {signals_.fd()};
  }
  bool onEvents() override {
    // Reading takes a resize off the pipe as well; left there, it would keep the descriptor
    // readable and wake every wait at once.
    for (char c : signals_.take()) {
      if (c == 'i' || c == 't') return false;
    }
    return true;
  }

 private:
  Interrupts& signals_;
};

}  // namespace

bool captureResult(ClientContext& ctx, std::string body, std::string& out, bool noColor) {
  StringWriter writer;
  OutputSink sink(writer, noColor, "");
  ViewSettings settings = textSettings(ctx.views.view.settings);
  ViewContext view{settings, sink, ctx.views.view.log, ctx.views.view.learnName};
  ShowContext shown(view, nullptr);
  const bool ok = show(shown, std::move(body));
  // The sink is flushed before the writer's text is moved out, so the end of the result is not
  // left behind. The text is handed over on failure too: ScreenView takes its first line as the
  // failure.
  sink.flush();
  out = std::move(writer.text);
  return ok;
}

// Members are built in the order of their declaration: settings_ first, then view_ from it, then
// shown_ from view_. Reordering them in the class would use one before it exists.
AppendView::AppendView(WatchContext& ctx, const WatchPlan& plan)
    : ctx_(ctx),
      plan_(plan),
      settings_(textSettings(ctx.client.views.view.settings)),
      view_{settings_, ctx.client.sink, ctx.client.views.view.log, ctx.client.views.view.learnName},
      shown_(view_, nullptr) {
  shown_.oneStream = true;
}

void AppendView::showRun(RunReport& run) {
  OutputSink& sink = ctx_.client.sink;
  if (!dataOnly(settings_.outputMode)) {
    sink.output("%s\n", headerLine(plan_.interval, run.fetched.sent, run, ctx_.utf8));
  }
  if (!run.fetched.ok) {
    if (!run.fetched.failure.empty()) sink.outputColor("%s\n", ansi::kRed, run.fetched.failure);
  } else if (!show(shown_, std::move(run.fetched.body))) {
    // runWatch() reads this flag after showRun(), so an unreadable reply in the last run makes the
    // watch return false.
    run.fetched.ok = false;
  }
  sink.flush();
}

bool watchQuery(WatchContext& ctx, const WatchPlan& plan, const std::string& query) {
  std::unique_ptr<player::Clock> clock = ctx.newClock();
  WatchDeps deps{*clock, [&] { return fetchQuery(ctx.client, query); }, ctx.wallTime};
  // Declared before the screens and views that refer to it, so it is destroyed after them.
  Interrupts signals(ctx.client.queryClient);
  bool ok;
  if (ctx.terminal && ctx.client.views.view.settings.outputMode == OutputMode::play &&
      ctx.client.views.newPlayScreen) {
    std::unique_ptr<tui::Screen> screen = ctx.client.views.newPlayScreen();
    // A terminal that cannot hold the play screen is no end: the error is logged and the watch
    // goes on below with the text screen.
    if (Status usable = screen->check(); !usable) {
      ctx.client.log.error(usable.error());
    } else {
      ctx.client.sink.handOverTerminal();
      if (Status started = screen->start(); !started) {
        ctx.client.sink.outputColor("%s\n", ansi::kRed, started.error());
        return false;
      }
      DashboardView view(ctx, plan, *screen, *clock, signals);
      ok = runWatch(plan, deps, view);
      // The screen is given back before resend(), because an ending signal may end the process
      // there.
      screen->stop();
      signals.resend();
      return ok;
    }
  }
  if (ctx.terminal) {
    WatchTerminal term;
    if (Status entered = term.enter(); !entered) {
      ctx.client.sink.outputColor("%s\n", ansi::kRed, entered.error());
      return false;
    }
    ScreenView view(ctx, plan, term, signals);
    ok = runWatch(plan, deps, view);
    term.leave();
  } else {
    StreamView view(ctx, plan, signals);
    ok = runWatch(plan, deps, view);
  }
  signals.resend();
  return ok;
}

}  // namespace korq::watch
