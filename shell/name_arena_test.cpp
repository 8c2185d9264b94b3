#include "shell/name_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korq {
namespace {

struct Seen {
  std::string text, desc, upper;
  bool learned = false, asciiUpper = false;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << '{' << s.text << ", " << s.desc << ", " << s.upper << ", " << s.learned << ", "
            << s.asciiUpper << '}';
}

std::vector<Seen> entries(const NameArena& arena) {
  std::vector<Seen> out;
  arena.forEach([&](const NameArena::Entry& e, NameArena::Position pos) {
    const NameArena::Entry again = arena.at(pos);
    EXPECT_EQ(again.text.data(), e.text.data()) << e.text;
    out.push_back({std::string(e.text), std::string(e.desc), std::string(e.upper), e.learned,
                   e.asciiUpper});
  });
  return out;
}

// Each record keeps its text, description and upper-cased form, whatever the lengths (one-
// and multi-byte length prefixes) and letters; a learned name is kept once.
TEST(NameArena, RecordsRoundTripAndNamesAreLearnedOnce) {
  const std::string longDesc(200, 'd');
  const std::string longName = "n" + std::string(20000, 'x');
  NameArena arena;
  arena.add("AND", "...");
  arena.add("count()", "");
  arena.add("cpu", longDesc);
  arena.learn("cpu");  // equal to a row: learned all the same
  arena.learn("éclair");
  arena.learn("ÉCLAIR");
  arena.learn("cpu");
  arena.learn("");
  arena.learn(longName);
  arena.learn("éclair");
  arena.learn("");
  arena.add("cpu", "again");  // rows are never looked up

  const std::vector<Seen> want = {
      {"AND", "...", "AND", false, false},
      {"count()", "", "", false, true},
      {"cpu", longDesc, "", false, true},
      {"cpu", "---", "", true, true},
      {"éclair", "---", "ÉCLAIR", true, false},
      {"ÉCLAIR", "---", "ÉCLAIR", true, false},
      {"", "---", "", true, false},
      {longName, "---", "", true, true},
      {"cpu", "again", "", false, true},
  };
  EXPECT_EQ(entries(arena), want);
  EXPECT_EQ(arena.size(), want.size());
  EXPECT_EQ(arena.learnedCount(), 5u);
}

// Views handed out earlier still show their entries after many more names (new blocks, a
// record larger than a block, the learned set grown many times).
TEST(NameArena, ViewsStayValidAsMoreIsLearned) {
  NameArena arena;
  arena.add("row", "a row");
  arena.learn("first");
  std::vector<NameArena::Entry> early;
  arena.forEach([&](const NameArena::Entry& e, NameArena::Position) { early.push_back(e); });

  const std::string huge(3 << 20, 'h');
  for (int i = 0; i < 100000; ++i) arena.learn("host-" + std::to_string(i) + ".example");
  arena.learn(huge);
  for (int i = 0; i < 100000; i += 7) arena.learn("host-" + std::to_string(i) + ".example");
  arena.learn("first");
  arena.learn("last");

  ASSERT_EQ(early.size(), 2u);
  EXPECT_EQ(early[0].text, "row");
  EXPECT_EQ(early[0].desc, "a row");
  EXPECT_EQ(early[1].text, "first");
  EXPECT_EQ(early[1].desc, "---");
  EXPECT_EQ(arena.size(), 2u + 100000 + 2);
  EXPECT_EQ(arena.learnedCount(), 100000u + 3);

  std::vector<std::string_view> texts;
  arena.forEach([&](const NameArena::Entry& e, NameArena::Position) { texts.push_back(e.text); });
  EXPECT_EQ(texts[0].data(), early[0].text.data());
  EXPECT_EQ(texts[1].data(), early[1].text.data());
  EXPECT_EQ(texts[2], "host-0.example");
  EXPECT_EQ(texts[100001], "host-99999.example");
  EXPECT_EQ(texts[100002], huge);
  EXPECT_EQ(texts.back(), "last");
}

// Forgetting drops the learned names and the rows equal to one, keeps the other rows in
// their order, and lets every name be learned again.
TEST(NameArena, ForgetLearned) {
  NameArena arena;
  arena.add("version", "show version");
  arena.add("json", "json output");
  arena.add("version", "twice");
  for (int i = 0; i < 5000; ++i) arena.learn("name" + std::to_string(i));
  arena.learn("version");
  arena.add("after", "a row after learned names");

  arena.forgetLearned();
  const std::vector<Seen> kept = {
      {"json", "json output", "", false, true},
      {"after", "a row after learned names", "", false, true},
  };
  EXPECT_EQ(entries(arena), kept);
  EXPECT_EQ(arena.learnedCount(), 0u);

  arena.learn("name7");
  arena.learn("version");
  arena.learn("name7");
  EXPECT_EQ(arena.size(), 4u);
  EXPECT_EQ(arena.learnedCount(), 2u);
  EXPECT_EQ(entries(arena).back().text, "version");

  NameArena empty;
  empty.forgetLearned();
  EXPECT_EQ(empty.size(), 0u);
  empty.learn("x");
  EXPECT_EQ(empty.size(), 1u);
}

}  // namespace
}  // namespace korq
