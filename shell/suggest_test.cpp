#include "shell/suggest.h"

#include <gtest/gtest.h>

namespace korq {
namespace {

std::vector<std::string> texts(const std::vector<const Suggestion*>& found) {
  std::vector<std::string> out;
  for (const auto* s : found) out.push_back(s->text);
  return out;
}

TEST(Suggestions, StaticTableShape) {
  const auto& rows = staticSuggestions();
  ASSERT_EQ(rows.size(), 125u);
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
      {"Json", {"json"}},
      {"M::cpu by ", {}},
      {"", {}},
      {"select cnt", {"count()", "percent()"}},
      {"count(av", {}},
      {"ECHO_EXPLAIN_O", {"echo_explain_off"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(store.Complete(c.line)), c.want) << c.line;
}

TEST(Suggestions, LearnAndReset) {
  SuggestionStore store;
  store.learnName("prod");
  store.learnName("prod");
  store.learnName("version");  // also a built-in row
  store.learnName("éclair");
  EXPECT_EQ(texts(store.Complete("prod")), (std::vector<std::string>{"prod"}));
  EXPECT_EQ(texts(store.Complete("versi")), (std::vector<std::string>{"version", "version"}));
  EXPECT_EQ(store.suggestions().back().desc, "---");
  EXPECT_EQ(texts(store.Complete("ÉCL")), (std::vector<std::string>{"éclair"}));
  EXPECT_EQ(store.suggestions().size(), 128u);

  store.ResetSug();
  EXPECT_EQ(store.suggestions().size(), 124u);  // the built-in "version" went too
  EXPECT_TRUE(store.Complete("versi").empty());
  store.learnName("prod");
  EXPECT_EQ(texts(store.Complete("prod")), (std::vector<std::string>{"prod"}));
}

}  // namespace
}  // namespace korq
