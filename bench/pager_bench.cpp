// What the pager costs a result that fits the window: the output held while it is counted in
// screen rows, then written to the console as it is. No pager starts for it.
#include <benchmark/benchmark.h>

#include <string>

#include "present/pager.h"
#include "util/fake_pager.h"

namespace {

// A result of `lines` lines of a table 78 columns wide with box characters, as the table
// view writes it, in 64 KiB pieces at most (here one piece).
std::string tableLines(int lines) {
  std::string row = "│ 2023-11-14 22:13:20 +0000 UTC │  2.92 │    45.0 │    55.0 │      950 │ ok    │\n";
  std::string out;
  for (int i = 0; i < lines; ++i) out += row;
  return out;
}

void BM_AResultThatFits(benchmark::State& state) {
  korq::testing::FakePagerLauncher::Shared pagers;
  korq::StringWriter console;
  korq::PagedConsole paged(console,
                           std::make_unique<korq::testing::FakePagerLauncher>(pagers));
  const std::string result = tableLines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    console.text.clear();
    paged.startPaging("less -SRXF", static_cast<int>(state.range(0)) + 1, 80);
    paged.write(result);
    paged.endPaging();
    benchmark::DoNotOptimize(console.text.data());
  }
  if (!pagers.commands.empty()) state.SkipWithError("the pager started");
  state.SetBytesProcessed(static_cast<long long>(state.iterations() * result.size()));
}

BENCHMARK(BM_AResultThatFits)->Arg(23)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
