#include "shell/suggest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "shell/text.h"

namespace korq {
namespace {

std::vector<std::string> texts(const std::vector<SuggestionView>& found) {
  std::vector<std::string> out;
  for (const auto& s : found) out.emplace_back(s.text);
  return out;
}

TEST(Suggestions, StaticTableShape) {
  const auto& rows = staticSuggestions();
  ASSERT_EQ(rows.size(), 134u);  // the 125, "help", "edit", the six of the table, data and pager, "watch"
  EXPECT_EQ(rows.front().text, "AND");
  EXPECT_EQ(rows[23].text, "INFO");
  EXPECT_EQ(rows[24].text, "metric::");
  EXPECT_EQ(rows[36].text, "show_measurement()");
  EXPECT_EQ(rows.back().text, "non_negative_difference");
  EXPECT_EQ(rows.back().desc, "positive difference");
}

// What is offered where: the line with "|" at the cursor (at the end without one), and the
// entries offered; "..." at the end of `want` means "these first, then more".
TEST(Suggestions, OfferedHere) {
  SuggestionStore store;
  store.learnName("cpu", "column of cpu");
  store.learnName("usage_idle", "column of cpu");
  store.learnName("host", "tag key");
  store.learnName("clearance", "value in hosts");
  const CompletionContext shell{false, {"demo", "Prod Zone", "Prod", "démo2"}};
  CompletionContext continuing = shell;
  continuing.continuing = true;
  struct Case {
    std::string line;
    std::vector<std::string> want;
    const CompletionContext* context = nullptr;
  } cases[] = {
      // the first word: commands too; a query's later words: no commands
      {"Json", {"json", "ndjson"}},
      {"ECHO_EXPLAIN_O", {"echo_explain_off"}},
      {"cle", {"clear", "clearance"}},
      {"M::cpu by cle", {"clearance"}},
      {"cle", {"clearance"}, &continuing},
      {"select cnt", {"count()", "percent()"}},
      // one or two letters: prefixes only; fuzzy matches must be tight and come last
      {"xx", {}},
      {"as", {"AS", "ASC"}},
      {"end", {}},
      {"cnt", {"count()", "percent()"}},
      {"usg", {"usage_idle"}},
      {"uig", {}},  // u-sage_-i-dle_... g nowhere near
      {"cp", {"cpu"}},
      // a word inside brackets is matched from the bracket on
      {"count(av", {"avg()"}},
      {"count(av|) by host", {"avg()"}},
      // after a namespace: learned names only
      {"M::c", {"cpu", "clearance"}},
      {"metric::U", {"usage_idle"}},
      {"m::hos", {"host"}},
      {"M::a", {}},
      {"M::", {}},
      // a word that is one whole entry and nothing else: no menu
      {"M::cpu", {}},
      {"M::CPU", {}},
      {"json", {"json", "ndjson"}},
      {"M::cpu |", {}},
      {"", {}},
      // inside a string: nothing
      {"M::cpu where host = \"cp", {}},
      {"M::cpu where host = 'a b|' and", {}},
      {"M::cpu where host = \"x\" and cp", {"cpu"}},
      // after shell commands: workspace names after switch_workspace, else nothing
      // (not a name with a space: the command takes one word)
      {"switch_workspace ", {"demo", "Prod", "démo2"}},
      {"switch_workspace d", {"demo", "démo2"}},
      {"SWITCH_WORKSPACE  pro", {"Prod"}},
      {"switch_workspace Prod Z", {}},
      {"switch_workspace demo", {}},
      // ... unless a query is being continued: then it is a query's word
      {"switch_workspace d", {"DESC", "derivative()", "difference()", "distinct()"}, &continuing},
      {"use_metric c", {}},
      {"speed_play_2X x", {}},
      {"q c", {}},
      {"json |x", {}},
      // the cursor mid-line: only the text before it counts
      {"cp|u", {"cpu"}},
      {"M::c|pu by host", {"cpu", "clearance"}},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    const std::size_t bar = line.find('|');
    const std::size_t cursor = bar == std::string::npos ? line.size() : bar;
    if (bar != std::string::npos) line.erase(bar, 1);
    const Completion found = store.complete(line, cursor, c.context ? *c.context : shell);
    EXPECT_EQ(texts(found.entries), c.want) << c.line;
  }
}

// Where an accepted entry starts replacing, and the descriptions shown beside learned names.
TEST(Suggestions, ReplaceFromAndDescriptions) {
  SuggestionStore store;
  store.learnName("cpu", "column of cpu");
  store.learnName("cpu", "tag key");  // learned once: the first description stays
  store.learnName("web1", std::string(100, 'd'));
  const CompletionContext context{false, {"demo"}};
  struct Case {
    std::string line;
    std::size_t replaceFrom;
    std::string firstDesc;
  } cases[] = {
      {"M::cp", 3, "column of cpu"},
      {"from c", 5, ""},  // count(), whose description is empty
      {"count(av", 6, ""},
      {"switch_workspace  de", 18, "workspace"},
      {"web", 0, std::string(SuggestionStore::kMaxDescBytes, 'd') + "…"},
  };
  for (const auto& c : cases) {
    const Completion found = store.complete(c.line, c.line.size(), context);
    EXPECT_EQ(found.replaceFrom, c.replaceFrom) << c.line;
    ASSERT_FALSE(found.entries.empty()) << c.line;
    EXPECT_EQ(found.entries.front().description, c.firstDesc) << c.line;
  }
}

// Typing narrows the entries looked at: key by key, back again, at another place, and after
// more names were learned, the entries are those a fresh store offers for the whole line.
TEST(Suggestions, TypingGivesWhatOneCallGives) {
  auto fill = [](SuggestionStore& s) {
    for (int i = 0; i < 300; ++i) s.learnName("host_" + std::to_string(i) + "_usage", "tag key");
    s.learnName("hsu_région");
  };
  SuggestionStore typed;
  fill(typed);
  const std::string lines[] = {"M::host_12", "M::host_1", "M::hsui", "M::hsu", "M::hsur",
                               "M::HSU_RÉ", "select hsu", "hsu",    "hos_u",  "M::host_12"};
  for (const std::string& line : lines) {
    for (std::size_t n = 1; n <= line.size(); ++n) typed.complete(line.substr(0, n));
    SuggestionStore fresh;
    fill(fresh);
    EXPECT_EQ(texts(typed.complete(line).entries), texts(fresh.complete(line).entries)) << line;
  }
  typed.complete("M::hsu");
  typed.learnName("hsu_new");
  EXPECT_EQ(texts(typed.complete("M::hsu_").entries),
            (std::vector<std::string>{"hsu_région", "hsu_new"}));
}

// Against a plain reading of the matching rules, over names made of a few characters so that
// most words are in most names, often more than once and far apart: a name that starts with
// the word first, then one where some stretch holds the word's characters in order with at
// most one fewer other characters in it than the word has. Each word is typed key by key.
TEST(Suggestions, InOrderMatchesTheShortestStretch) {
  auto chars = [](const std::string& s) {  // upper-cased, one string a character
    std::vector<std::string> out;
    const std::string upper = upperUnicode(s);
    for (std::size_t i = 0; i < upper.size();) {
      const std::size_t n = (static_cast<unsigned char>(upper[i]) & 0xC0) == 0xC0 ? 2 : 1;
      out.push_back(upper.substr(i, n));
      i += n;
    }
    return out;
  };
  auto shortestStretch = [](const std::vector<std::string>& word,
                            const std::vector<std::string>& name) {
    std::size_t best = SIZE_MAX;
    for (std::size_t start = 0; start < name.size(); ++start) {
      if (name[start] != word[0]) continue;
      std::size_t j = 1, at = start;
      for (std::size_t k = start + 1; k < name.size() && j < word.size(); ++k) {
        if (name[k] == word[j]) {
          ++j;
          at = k;
        }
      }
      if (j == word.size()) best = std::min(best, at - start + 1);
    }
    return best;  // in characters, both ends included
  };
  std::mt19937 random(7);
  const std::vector<std::string> alphabet = {"a", "b", "B", "c", "_", "é", "É"};
  auto make = [&](std::size_t lo, std::size_t hi) {
    std::string s;
    const std::size_t n = lo + random() % (hi - lo + 1);
    for (std::size_t i = 0; i < n; ++i) s += alphabet[random() % alphabet.size()];
    return s;
  };
  SuggestionStore store;  // the built-in rows are not offered after a namespace
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) {
    names.push_back(make(3, 14));
    store.learnName(names.back());
  }
  for (int k = 0; k < 60; ++k) {
    const std::string word = make(3, 6);
    std::vector<std::string> typed;
    for (std::size_t n = 0; n < word.size();) {
      n += (static_cast<unsigned char>(word[n]) & 0xC0) == 0xC0 ? 2 : 1;
      typed.push_back(word.substr(0, n));
    }
    for (const std::string& part : typed) {
      const std::vector<std::string> w = chars(part);
      std::vector<std::string> first, others, seen;
      for (const std::string& name : names) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        const std::vector<std::string> c = chars(name);
        if (c.size() >= w.size() && std::equal(w.begin(), w.end(), c.begin())) {
          first.push_back(name);
        } else if (w.size() >= 3 && shortestStretch(w, c) <= 2 * w.size() - 1) {
          others.push_back(name);
        }
      }
      first.insert(first.end(), others.begin(), others.end());
      if (first.size() == 1 && chars(first[0]) == w) first.clear();
      EXPECT_EQ(texts(store.complete("M::" + part).entries), first) << part;
    }
  }
}

TEST(Suggestions, LearnAndReset) {
  SuggestionStore store;
  const std::size_t builtIn = store.suggestions().size();
  store.learnName("prod");
  store.learnName("prod");
  store.learnName("version");  // also a built-in row
  store.learnName("éclair");
  EXPECT_EQ(texts(store.complete("pro").entries), (std::vector<std::string>{"prod"}));
  EXPECT_EQ(texts(store.complete("versi").entries),
            (std::vector<std::string>{"version", "version"}));
  EXPECT_EQ(store.suggestions().back().description, "---");
  EXPECT_EQ(texts(store.complete("ÉCL").entries), (std::vector<std::string>{"éclair"}));
  EXPECT_EQ(store.suggestions().size(), builtIn + 3);  // a name learned twice counts once

  store.resetSuggestions();
  EXPECT_EQ(store.suggestions().size(), builtIn - 1);  // the built-in "version" went too
  EXPECT_TRUE(store.complete("versi").entries.empty());
  store.learnName("prod");
  EXPECT_EQ(texts(store.complete("pro").entries), (std::vector<std::string>{"prod"}));
}

// Names across many arena blocks and set growths, one larger than a block, each learned
// once and all gone after a reset.
TEST(Suggestions, ManyNamesAndALongOne) {
  SuggestionStore store;
  const std::size_t base = store.size();
  const std::string longName = "long_" + std::string(3 << 20, 'x');
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 60000; ++i) store.learnName("host_" + std::to_string(i) + ".example");
    store.learnName(longName);
  }
  EXPECT_EQ(store.size(), base + 60001);
  auto all = store.suggestions();
  EXPECT_EQ(all[base].text, "host_0.example");
  EXPECT_EQ(all[base + 59999].text, "host_59999.example");
  EXPECT_EQ(all.back().text, longName);
  EXPECT_EQ(texts(store.complete("HOST_59999.").entries),
            (std::vector<std::string>{"host_59999.example"}));
  EXPECT_EQ(store.complete("long_xxxx").entries.size(), 1u);
  store.learnName("after");  // after the long name's own block
  EXPECT_EQ(texts(store.complete("aftE").entries), (std::vector<std::string>{"after"}));

  store.resetSuggestions();
  EXPECT_EQ(store.size(), base);
  EXPECT_TRUE(store.complete("host_1").entries.empty());
  store.learnName("host_1.example");
  EXPECT_EQ(texts(store.complete("host_1").entries), (std::vector<std::string>{"host_1.example"}));
}

}  // namespace
}  // namespace korq
