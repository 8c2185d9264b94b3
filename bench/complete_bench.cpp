// What a keystroke at the prompt costs with a large suggestion store and a long history: the
// completion menu, the colours of the line, the history suggestion and the drawing, as the
// editor does them between two keys. 100,000 learned names (as after printing large results)
// and 10,000 history entries.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/lineedit/render.h"
#include "lib/lineedit/session.h"
#include "shell/highlight.h"
#include "shell/suggest.h"

namespace {

namespace le = korq::lineedit;

korq::SuggestionStore& bigStore() {
  static korq::SuggestionStore store = [] {
    korq::SuggestionStore s;
    for (int i = 0; i < 100000; ++i) {
      s.learnName("host_" + std::to_string(i) + (i % 3 ? "_usage_idle" : "_région"),
                  i % 2 ? "column of cpu" : "value in hosts");
    }
    return s;
  }();
  return store;
}

std::vector<std::string> bigHistory() {
  std::vector<std::string> h;
  for (int i = 0; i < 10000; ++i) {
    h.push_back("M::cpu:(avg(usage_" + std::to_string(i) + ")) {host = 'web" +
                std::to_string(i % 50) + "'} by host");
  }
  return h;
}

// One call without what earlier calls narrowed (a word typed at once, a paste).
void BM_Complete(benchmark::State& state, const char* line) {
  auto& store = bigStore();
  std::size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.complete("qqqq");  // another word: the call below looks at every entry
    state.ResumeTiming();
    auto out = store.complete(line);
    found = out.entries.size();
    benchmark::DoNotOptimize(out.entries.data());
  }
  state.counters["matches"] = static_cast<double>(found);
}

// One key typed at the end of `line` (typed key by key before, as a person types) and taken
// back, in a session over the big store and history: only the typed key is timed, with
// everything the editor does before it draws again (the completer's entries for the menu, the
// ghost text, the colours, the drawing).
void BM_Keystroke(benchmark::State& state, const char* line) {
  auto& store = bigStore();
  le::Session::Options options;
  options.complete = [&store](std::string_view text, std::size_t cursorChars) {
    auto found = store.complete(text, cursorChars);  // ASCII lines: characters are bytes
    le::Completions out;
    out.replaceFrom = found.replaceFrom;
    out.entries = std::move(found.entries);
    return out;
  };
  options.historySuggest = true;
  le::Session session(options, bigHistory());
  const std::string_view text(line);
  for (char c : text.substr(0, text.size() - 1)) {  // typed key by key, each drawn
    session.feed({le::KeyCode::character, std::string(1, c)});
    session.menu();
  }
  const le::Key last{le::KeyCode::character, std::string(1, text.back())};
  const le::Style style;
  le::Frame frame;
  std::size_t entries = 0, ghost = 0;
  for (auto _ : state) {
    session.feed(last);
    const le::Menu& menu = session.menu();
    const std::string_view rest = session.ghost();
    const auto runs = korq::highlightLine(session.buffer().text());
    le::Scene scene{"korq-demo > ", session.buffer().text(), session.buffer().cursor(), &menu,
                    session.menuAnchor()};
    auto d = le::render(scene, style, {80, 24}, frame, {runs, rest});
    benchmark::DoNotOptimize(d.bytes.data());
    entries = menu.entries().size();
    ghost = rest.size();
    state.PauseTiming();
    session.feed({le::KeyCode::backspace, {}});
    session.menu();
    state.ResumeTiming();
  }
  state.counters["menu"] = static_cast<double>(entries);
  state.counters["ghost"] = static_cast<double>(ghost);
}

// Drawing a 3,000-character query with its colours, the cursor in the middle, after a key.
void BM_RenderLongLine(benchmark::State& state) {
  std::string text;
  for (int i = 0; text.size() < 3000; ++i) {
    text += "M::cpu:(avg(\"use " + std::to_string(i) + "\"), 温度) by host ";
  }
  const auto runs = korq::highlightLine(text);
  const le::Style style;
  le::Scene scene{"korq-demo > ", text, text.size() / 2, nullptr, 0};
  le::Frame frame = le::render(scene, style, {80, 24}, {}, {runs, {}}).frame;
  for (auto _ : state) {
    auto d = le::render(scene, style, {80, 24}, frame, {runs, {}});
    benchmark::DoNotOptimize(d.bytes.data());
  }
}

// The same with the colours worked out again for the key, as the editor does.
void BM_HighlightAndRenderLongLine(benchmark::State& state) {
  std::string text;
  for (int i = 0; text.size() < 3000; ++i) {
    text += "M::cpu:(avg(\"use " + std::to_string(i) + "\"), 温度) by host ";
  }
  const le::Style style;
  le::Scene scene{"korq-demo > ", text, text.size() / 2, nullptr, 0};
  le::Frame frame = le::render(scene, style, {80, 24}, {}).frame;
  for (auto _ : state) {
    const auto runs = korq::highlightLine(text);
    auto d = le::render(scene, style, {80, 24}, frame, {runs, {}});
    benchmark::DoNotOptimize(d.bytes.data());
  }
}

BENCHMARK_CAPTURE(BM_Complete, one_letter_most_match, "select h")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Complete, word_some_match, "h99_us")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Complete, namespace_name, "M::host_99")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Complete, no_match, "zzq")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Complete, non_ascii, "RÉGION")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, first_letter, "h")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, name_after_namespace, "M::host_1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, fuzzy_word, "M::cpu by hsui")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, history_only, "M::cpu:(avg(usage_99")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderLongLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightAndRenderLongLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
