// Completion over the built-in rows plus 100,000 learned names, as after printing large
// results: the time of one call is the delay a keystroke sees before the menu updates.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/suggest.h"

namespace {

korq::SuggestionStore& bigStore() {
  static korq::SuggestionStore store = [] {
    korq::SuggestionStore s;
    for (int i = 0; i < 100000; ++i) {
      s.learnName("host_" + std::to_string(i) + (i % 3 ? "_usage_idle" : "_région"));
    }
    return s;
  }();
  return store;
}

void BM_Complete(benchmark::State& state, const char* line) {
  auto& store = bigStore();
  std::size_t found = 0;
  for (auto _ : state) {
    auto out = store.complete(line);
    found = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["matches"] = static_cast<double>(found);
}

// The same call plus the menu's entries (views of text and description), as the prompt
// builds them.
void BM_CompleteForMenu(benchmark::State& state, const char* line) {
  auto& store = bigStore();
  for (auto _ : state) {
    auto found = store.complete(line);
    std::vector<std::pair<std::string_view, std::string_view>> menu;
    menu.reserve(found.size());
    for (const auto& m : found) menu.emplace_back(m.text, m.desc);
    benchmark::DoNotOptimize(menu.data());
  }
}

BENCHMARK_CAPTURE(BM_CompleteForMenu, one_letter_most_match, "select h")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Complete, one_letter_most_match, "select h")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Complete, word_some_match, "h99_us")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Complete, no_match, "zzq")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Complete, non_ascii, "RÉGION")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
