// Ctrl+C while a large result prints: the time from the stop (the output sink told to stop, as
// the interrupt handler does) to the view giving up, for the pretty and json views of 200,000
// rows. The prompt comes back after this and a discard of the terminal's unread output; the
// target for the whole is 100 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "logger/logger.h"
#include "present/sink.h"
#include "present/view.h"
#include "present/view_settings.h"
#include "tools/demo_service.h"
#include "view/show.h"

namespace {

using Clock = std::chrono::steady_clock;

// A console that stops the sink once a few hundred kilobytes have gone out, as a user would
// press Ctrl+C a moment into the output, and notes when.
class StoppingConsole : public korq::ConsoleWriter {
 public:
  bool write(std::string_view text) override {
    written_ += text.size();
    if (sink && !stopped && written_ >= 256 * 1024) {
      stopped = Clock::now();
      sink->stopOutput();
    }
    return true;
  }
  void flush() override {}

  korq::OutputSink* sink = nullptr;
  std::optional<Clock::time_point> stopped;

 private:
  std::size_t written_ = 0;
};

void BM_StopLatency(benchmark::State& state, korq::OutputMode mode) {
  static const std::string body = korq::tools::makeBigReply(200000);
  korq::log::Logger log = korq::log::defaultSLogger("korqcli");
  for (auto _ : state) {
    korq::ViewSettings settings;
    settings.outputMode = mode;
    StoppingConsole console;
    korq::OutputSink sink(console, /*noColor=*/true);
    console.sink = &sink;
    korq::ViewContext views{settings, sink, log, {}};
    korq::ShowContext ctx{views, {}};
    korq::show(ctx, body);
    auto end = Clock::now();
    if (!console.stopped) {
      state.SkipWithError("the output never reached the stop");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - *console.stopped).count());
    sink.resumeOutput();
  }
}

BENCHMARK_CAPTURE(BM_StopLatency, pretty, korq::OutputMode::pretty)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StopLatency, json, korq::OutputMode::json)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
