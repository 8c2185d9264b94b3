#include "shell/suggest.h"

#include <gtest/gtest.h>

namespace korq {
namespace {

std::vector<std::string> texts(const std::vector<SuggestionView>& found) {
  std::vector<std::string> out;
  for (const auto& s : found) out.emplace_back(s.text);
  return out;
}

TEST(Suggestions, StaticTableShape) {
  const auto& rows = staticSuggestions();
  ASSERT_EQ(rows.size(), 133u);  // the 125, "help", the six of the table, data and pager, "watch"
  EXPECT_EQ(rows.front().text, "AND");
  EXPECT_EQ(rows[23].text, "INFO");
  EXPECT_EQ(rows[24].text, "metric::");
  EXPECT_EQ(rows[36].text, "show_measurement()");
  EXPECT_EQ(rows.back().text, "non_negative_difference");
  EXPECT_EQ(rows.back().desc, "positive difference");
}

TEST(Suggestions, Complete) {
  SuggestionStore store;
  struct Case {
    std::string line;
    std::vector<std::string> want;
  } cases[] = {
      {"cnt", {"count()", "percent()"}},
      {"Json", {"json", "ndjson"}},
      {"M::cpu by ", {}},
      {"", {}},
      {"select cnt", {"count()", "percent()"}},
      {"count(av", {}},
      {"ECHO_EXPLAIN_O", {"echo_explain_off"}},
      // entries that start with the word first, then the other matches, in table order
      {"from as",
       {"AS", "ASC", "FALSE", "show_measurement()", "show_object_class()", "show_tracing_service()",
        "last()", "olvenix__krql.ABS()", "olvenix__krql.LAST()", "abs"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(store.complete(c.line)), c.want) << c.line;
}

// After a namespace prefix the rest of the word is matched; an accepted entry replaces only
// what follows the prefix. Entries that start with the word lead (cpu before ASC).
TEST(Suggestions, NamespacePrefixAndRanking) {
  SuggestionStore store;
  store.learnName("cpu");
  store.learnName("mem");
  struct Case {
    std::string line;
    std::vector<std::string> first;  // the leading entries
    std::size_t count, replaceFrom;
  } cases[] = {
      {"from c", {"count()", "csv", "clear", "cumsum", "cpu", "ASC", "DESC", "metric::"}, 38, 5},
      {"M::c", {"count()", "csv", "clear", "cumsum", "cpu", "ASC", "DESC", "metric::"}, 38, 3},
      {"from o::ME", {"metric::", "mem", "show_measurement()"}, 9, 8},
      {"s::cpu", {"cpu"}, 1, 3},
      {"M::", {}, 0, 3},
      {"x::cpu", {}, 0, 0},  // not one of the seven: the whole word
      {"M:c", {}, 0, 0},
  };
  for (const auto& c : cases) {
    std::size_t from = 99;
    auto found = texts(store.complete(c.line, &from));
    EXPECT_EQ(found.size(), c.count) << c.line;
    found.resize(std::min(found.size(), c.first.size()));
    EXPECT_EQ(found, c.first) << c.line;
    EXPECT_EQ(from, c.replaceFrom) << c.line;
  }
}

TEST(Suggestions, LearnAndReset) {
  SuggestionStore store;
  const std::size_t builtIn = store.suggestions().size();
  store.learnName("prod");
  store.learnName("prod");
  store.learnName("version");  // also a built-in row
  store.learnName("éclair");
  EXPECT_EQ(texts(store.complete("prod")), (std::vector<std::string>{"prod"}));
  EXPECT_EQ(texts(store.complete("versi")), (std::vector<std::string>{"version", "version"}));
  EXPECT_EQ(store.suggestions().back().desc, "---");
  EXPECT_EQ(texts(store.complete("ÉCL")), (std::vector<std::string>{"éclair"}));
  EXPECT_EQ(store.suggestions().size(), builtIn + 3);  // a name learned twice counts once

  store.resetSuggestions();
  EXPECT_EQ(store.suggestions().size(), builtIn - 1);  // the built-in "version" went too
  EXPECT_TRUE(store.complete("versi").empty());
  store.learnName("prod");
  EXPECT_EQ(texts(store.complete("prod")), (std::vector<std::string>{"prod"}));
}

// Names across many arena blocks and set growths, one larger than a block, each learned
// once and all gone after a reset.
TEST(Suggestions, ManyNamesAndALongOne) {
  SuggestionStore store;
  const std::size_t base = store.size();
  const std::string longName = "long_" + std::string(3 << 20, 'x');
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 60000; ++i) store.learnName("host-" + std::to_string(i) + ".example");
    store.learnName(longName);
  }
  EXPECT_EQ(store.size(), base + 60001);
  auto all = store.suggestions();
  EXPECT_EQ(all[base].text, "host-0.example");
  EXPECT_EQ(all[base + 59999].text, "host-59999.example");
  EXPECT_EQ(all.back().text, longName);
  EXPECT_EQ(texts(store.complete("HOST-59999.")), (std::vector<std::string>{"host-59999.example"}));
  EXPECT_EQ(store.complete("long_xxxx").size(), 1u);
  store.learnName("after");  // after the long name's own block
  EXPECT_EQ(texts(store.complete("aftER")), (std::vector<std::string>{"after"}));

  store.resetSuggestions();
  EXPECT_EQ(store.size(), base);
  EXPECT_TRUE(store.complete("host-1").empty());
  store.learnName("host-1.example");
  EXPECT_EQ(texts(store.complete("host-1")), (std::vector<std::string>{"host-1.example"}));
}

}  // namespace
}  // namespace korq
