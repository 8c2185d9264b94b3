#include "lib/lineedit/session.h"

#include <gtest/gtest.h>

#include <map>

#include "util/utf8.h"

namespace korq::lineedit {
namespace {

// "ab{Left}{C-w}": typed characters, and keys by name in braces.
std::vector<Key> keys(std::string_view notation) {
  static const std::map<std::string, KeyCode, std::less<>> names = {
      {"Enter", KeyCode::enter},     {"Tab", KeyCode::tab},
      {"S-Tab", KeyCode::shiftTab},  {"BS", KeyCode::backspace},
      {"Del", KeyCode::del},         {"Esc", KeyCode::escape},
      {"Up", KeyCode::up},           {"Down", KeyCode::down},
      {"Left", KeyCode::left},       {"Right", KeyCode::right},
      {"Home", KeyCode::home},       {"End", KeyCode::end},
      {"C-Left", KeyCode::ctrlLeft}, {"C-Right", KeyCode::ctrlRight},
      {"M-b", KeyCode::altB},        {"M-f", KeyCode::altF},
      {"M-d", KeyCode::altD},        {"M-BS", KeyCode::altBackspace},
      {"C-a", KeyCode::ctrlA},       {"C-b", KeyCode::ctrlB},
      {"C-c", KeyCode::ctrlC},       {"C-d", KeyCode::ctrlD},
      {"C-e", KeyCode::ctrlE},       {"C-f", KeyCode::ctrlF},
      {"C-g", KeyCode::ctrlG},       {"C-h", KeyCode::ctrlH},
      {"C-k", KeyCode::ctrlK},       {"C-l", KeyCode::ctrlL},
      {"C-n", KeyCode::ctrlN},       {"C-p", KeyCode::ctrlP},
      {"C-r", KeyCode::ctrlR},       {"C-t", KeyCode::ctrlT},
      {"C-u", KeyCode::ctrlU},       {"C-w", KeyCode::ctrlW},
      {"C-y", KeyCode::ctrlY},       {"F5", KeyCode::unknown},
      {"C-z", KeyCode::ctrlZ},       {"C-_", KeyCode::ctrlUnderscore},
  };
  std::vector<Key> out;
  for (std::size_t i = 0; i < notation.size();) {
    if (notation[i] == '{') {
      std::size_t end = notation.find('}', i);
      out.push_back({names.at(std::string(notation.substr(i + 1, end - i - 1))), {}});
      i = end + 1;
    } else {
      std::size_t len = (notation[i] & 0x80) == 0      ? 1
                        : (notation[i] & 0xE0) == 0xC0 ? 2
                        : (notation[i] & 0xF0) == 0xE0 ? 3
                                                       : 4;
      out.push_back({KeyCode::character, std::string(notation.substr(i, len))});
      i += len;
    }
  }
  return out;
}

// The state as one string: the search prompt (while searching), the line with | at the cursor.
std::string state(const Session& s) {
  std::string line = s.buffer().text();
  line.insert(s.buffer().cursor(), "|");
  return s.searchPrompt() + line;
}

// The menu as its visible entries, * before the selected one, "..." first when scrolled.
std::string menuState(Session& s) {
  const Menu& m = s.menu();
  std::string out = m.first() > 0 ? "..." : "";
  for (std::size_t i = m.first(); i < m.first() + m.visibleRows(); ++i) {
    if (!out.empty() && out != "...") out += ' ';
    if (static_cast<int>(i) == m.selected()) out += '*';
    out += m.entries()[i].text;
  }
  return out;
}

using Outcome = Session::Outcome;

Outcome feedAll(Session& s, std::string_view notation) {
  Outcome last = Outcome::editing;
  for (const Key& k : keys(notation)) last = s.feed(k);
  return last;
}

const std::vector<std::string> kWords = {"select", "self",     "show()", "count()",     "percent()",
                                         "offset", "describe", "order",  "我的工作空间"};

// Entries holding the word before the cursor (back to a space, "(" or ".") as a subsequence.
std::vector<Suggestion> complete(std::string_view line, std::size_t cursorChars) {
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < cursorChars; ++i) cursor += utf8::decodeAt(line, cursor).length;
  std::string_view before = line.substr(0, cursor);
  std::size_t sep = before.find_last_of(" (.");
  std::string_view word = sep == std::string_view::npos ? before : before.substr(sep + 1);
  std::vector<Suggestion> out;
  if (word.empty()) return out;
  for (const std::string& w : kWords) {
    std::size_t at = 0;
    bool all = true;
    for (char c : word) {
      at = w.find(c, at);
      if (at == std::string::npos) {
        all = false;
        break;
      }
      ++at;
    }
    if (all) out.push_back({w, w + " help"});
  }
  return out;
}

Session::Options withMenu() { return {complete, " \\(){}.,/-=+*", 3}; }

TEST(Session, Editing) {
  struct Case {
    std::string keys, state;
  };
  const Case cases[] = {
      {"abc{Left}{Left}X", "aX|bc"},
      {"abc{C-b}{C-b}{C-f}X", "abX|c"},
      {"abc{Home}X", "X|abc"},
      {"abc{C-a}{End}X", "abcX|"},
      {"abc{Home}{C-e}", "abc|"},
      {"hello world{M-b}", "hello |world"},
      {"hello world{C-Left}{C-Left}", "|hello world"},
      {"hello world{Home}{M-f}", "hello| world"},
      {"hello world{Home}{C-Right}{C-Right}", "hello world|"},
      {"a.b-c d{C-w}", "a.b-c |"},
      {"foo bar  {C-w}", "foo |"},
      {"foo.bar{M-BS}", "foo.|"},
      {"hello world{Home}{M-d}", "| world"},
      {"abcd{Left}{Left}{C-k}", "ab|"},
      {"abcd{Left}{Left}{C-u}", "|cd"},
      {"abcd{Left}{Left}{C-k}{Home}{C-y}", "cd|ab"},
      {"ab{BS}", "a|"},
      {"ab{C-h}", "a|"},
      {"ab{Home}{BS}", "|ab"},
      {"abc{Home}{Del}", "|bc"},
      {"abc{Home}{C-d}", "|bc"},
      {"abc{C-d}", "abc|"},
      {"abc{Left}{C-t}", "acb|"},
      {"我的{Left}x", "我x|的"},
      {"我的{BS}", "我|"},
      {"ae\u0301{BS}", "a|"},
      {"ae\u0301{Left}x", "ax|e\u0301"},
      {"ab{Esc}{C-g}{F5}", "ab|"},
  };
  for (const Case& c : cases) {
    Session s({}, {});
    EXPECT_EQ(feedAll(s, c.keys), Outcome::editing) << c.keys;
    EXPECT_EQ(state(s), c.state) << c.keys;
  }
}

TEST(Session, HistoryAndSearch) {
  struct Case {
    std::string keys, state;
  };
  const Case cases[] = {
      {"{Up}", "three|"},
      {"{Up}{Up}", "two|"},
      {"{C-p}{C-p}{C-p}{C-p}", "one|"},  // stops at the oldest
      {"{Up}{Down}", "|"},
      {"{Down}", "|"},
      {"draft{Up}{Up}{C-n}{C-n}", "draft|"},  // the line being edited is the newest entry
      {"{Up}X{Up}{Down}", "threeX|"},         // edits of recalled lines last while browsing
      {"{C-r}", "(reverse-i-search)'': |"},
      {"abc{C-r}", "(reverse-i-search)'': abc|"},
      {"{C-r}t", "(reverse-i-search)'t': |three"},
      {"{C-r}o", "(reverse-i-search)'o': tw|o"},
      {"{C-r}t{C-r}", "(reverse-i-search)'t': |two"},
      {"{C-r}t{C-r}{C-r}", "(failed reverse-i-search)'t': |two"},
      {"{C-r}tx", "(failed reverse-i-search)'tx': |three"},
      {"{C-r}tx{BS}", "(reverse-i-search)'t': |three"},
      {"{C-r}t{C-r}{BS}", "(reverse-i-search)'': |"},
      {"abc{C-r}t{Esc}", "abc|"},
      {"abc{C-r}t{C-g}", "abc|"},
      {"{C-r}w{C-e}", "two|"},  // another key takes the match and does its work
      {"{C-r}w{Left}", "|two"},
  };
  for (const Case& c : cases) {
    Session s({}, {"one", "two", "three"});
    feedAll(s, c.keys);
    EXPECT_EQ(state(s), c.state) << c.keys;
  }
}

// The history suggestion: the newest entry that starts with the line, after the cursor at the
// end of the line; Right/Ctrl-F take it all, Alt-F its next word; none while the menu is open,
// on an empty line, with the cursor inside the line, or while searching.
TEST(Session, HistoryGhost) {
  const std::vector<std::string> history = {"M::cpu by host", "M::mem", "M::cpu:(usage) by host",
                                            "select"};
  struct Case {
    std::string keys, state, ghost;
    bool menu = false;  // with the completer of kWords
  };
  const Case cases[] = {
      {"M::c", "M::c|", "pu:(usage) by host"},
      {"M::cpu ", "M::cpu |", "by host"},
      {"M::c{Right}", "M::cpu:(usage) by host|", ""},
      {"M::c{C-f}", "M::cpu:(usage) by host|", ""},
      {"M::c{M-f}", "M::cpu|", ":(usage) by host"},
      {"M::c{M-f}{M-f}", "M::cpu:(usage|", ") by host"},
      {"M::c{C-Right}", "M::cpu|", ":(usage) by host"},
      {"M::c{Left}", "M::|c", ""},
      {"M::c{Left}{Right}", "M::c|", "pu:(usage) by host"},  // at the end: Right moves there
      {"", "|", ""},
      {"M::mem", "M::mem|", ""},  // nothing longer
      {"x", "x|", ""},
      {"M::c{C-r}", "(reverse-i-search)'': M::c|", ""},
      {"M::c{Right}{C-_}", "M::c|", "pu:(usage) by host"},  // undo takes it back
      {"sel", "sel|", "", true},                            // the menu is open
      {"sel{Esc}", "sel|", "ect", true},
  };
  for (const Case& c : cases) {
    Session::Options options;
    if (c.menu) options = withMenu();
    options.historySuggest = true;
    Session s(options, history);
    feedAll(s, c.keys);
    EXPECT_EQ(state(s), c.state) << c.keys;
    EXPECT_EQ(s.ghost(), c.ghost) << c.keys;
  }
  Session off({}, history);
  feedAll(off, "M::c");
  EXPECT_EQ(off.ghost(), "");
  feedAll(off, "{Right}");
  EXPECT_EQ(state(off), "M::c|");
}

// A query continued with backslashes is one entry of the recall list, from the seed (the
// history file's lines as written today) and as typed; lines that nothing ends stay apart.
TEST(Session, ContinuedQueriesAreRecalledAsOneEntry) {
  Session::Options options;
  options.joinContinued = true;
  options.historySuggest = true;
  Session s(options, {"one", "M::cpu \\", "by host", "a\\", "b \\", "c", "show()", "tail \\"});
  EXPECT_EQ(s.history(), (std::vector<std::string>{"one", "M::cpu \nby host", "a\nb \nc", "show()",
                                                   "tail \\"}));
  feedAll(s, "{Up}{Up}{Up}");
  EXPECT_EQ(state(s), "a\nb \nc|");
  feedAll(s, "{Up}{C-a}X{Enter}");  // edited as a whole, entered as one line
  EXPECT_EQ(s.line(), "XM::cpu \nby host");

  s.begin();
  feedAll(s, "x \\{Enter}");
  s.begin();
  feedAll(s, "y{Enter}");
  s.begin();
  feedAll(s, "p \\{Enter}");
  s.begin();
  feedAll(s, "q{C-c}");  // gives the continued query up
  s.begin();
  feedAll(s, "r{Enter}");
  const std::vector<std::string> tail(s.history().end() - 4, s.history().end());
  EXPECT_EQ(tail, (std::vector<std::string>{"XM::cpu \nby host", "x \ny", "p \\", "r"}));

  s.begin();
  feedAll(s, "{C-r}by h");
  EXPECT_EQ(state(s), "(reverse-i-search)'by h': XM::cpu \n|by host");
  s.begin();
  feedAll(s, "x ");
  EXPECT_EQ(s.ghost(), "\ny");
}

// Text from outside (a text editor) becomes the line as a paste would; Ctrl-X Ctrl-E asks for
// it, Ctrl-X before another key does nothing more; undo takes the old line back.
TEST(Session, ReplaceLineAndCtrlXCtrlE) {
  Session s({}, {});
  feedAll(s, "old");
  s.replaceLine("a\tb\r\nc\x1b[2J");
  EXPECT_EQ(state(s), "a b\nc[2J|");
  feedAll(s, "{C-_}");
  EXPECT_EQ(state(s), "old|");
  EXPECT_EQ(s.feed({KeyCode::ctrlX, {}}), Session::Outcome::editing);
  EXPECT_EQ(s.feed({KeyCode::ctrlE, {}}), Session::Outcome::editExternally);
  s.feed({KeyCode::ctrlX, {}});
  feedAll(s, "{C-a}");
  EXPECT_EQ(state(s), "|old");
  EXPECT_EQ(s.feed({KeyCode::ctrlE, {}}), Session::Outcome::editing);  // just Ctrl-E: the end
  EXPECT_EQ(state(s), "old|");
}

TEST(Session, Outcomes) {
  struct Case {
    std::string keys;
    Outcome outcome;
    std::string state, line;
  };
  const Case cases[] = {
      {"abc{Left}{Enter}", Outcome::submitted, "abc|", "abc"},
      {"{C-r}w{Enter}", Outcome::submitted, "two|", "two"},
      {"{C-d}", Outcome::endOfInput, "|", ""},
      {"ab{Left}{C-c}", Outcome::interrupted, "ab|", ""},
      {"ab{C-r}w{C-c}", Outcome::interrupted, "ab|", ""},
      {"ab{C-l}", Outcome::clearScreen, "ab|", ""},
      {"ab{Left}{C-z}", Outcome::suspend, "a|b", ""},
  };
  for (const Case& c : cases) {
    Session s({}, {"one", "two"});
    EXPECT_EQ(feedAll(s, c.keys), c.outcome) << c.keys;
    EXPECT_EQ(state(s), c.state) << c.keys;
    EXPECT_EQ(s.line(), c.line) << c.keys;
  }
}

TEST(Session, EnteredLinesJoinTheRecallList) {
  Session s({}, {"one"});
  feedAll(s, "two{Enter}");
  s.begin();
  feedAll(s, "{Enter}");  // empty and blank lines are not recorded
  s.begin();
  feedAll(s, " \t {Enter}");
  s.begin();
  s.feed({KeyCode::paste, "\n \n"});
  EXPECT_EQ(s.feed({KeyCode::enter, {}}), Outcome::submitted);
  s.begin();
  feedAll(s, "two{Enter}");  // repeats are, as typed
  s.begin();
  EXPECT_EQ(s.history(), (std::vector<std::string>{"one", "two", "two"}));
  feedAll(s, "{Up}{Up}{Up}");
  EXPECT_EQ(state(s), "one|");
}

TEST(Session, CompletionMenu) {
  struct Case {
    std::string keys, state, menu;
  };
  const Case cases[] = {
      {"sel", "sel|", "select self"},
      {"sel{Tab}", "select|", "*select self"},
      {"sel{Tab}{Tab}", "self|", "select *self"},
      {"sel{Tab}{Tab}{Tab}", "select|", "*select self"},
      {"sel{S-Tab}", "self|", "select *self"},
      {"sel{Down}", "select|", "*select self"},
      {"sel{Up}", "self|", "select *self"},
      {"sel{Tab}{Esc}", "sel|", ""},
      {"sel{Tab}{Esc}{Tab}", "select|", "*select self"},
      {"sel{Esc}{Up}", "sel|", ""},  // closed menu: Up recalls history (none here)
      {"sel{Tab}x", "selectx|", ""},
      {"sel{Tab}{BS}", "selec|", "select"},
      {"sel{Tab}{Left}", "selec|t", ""},
      // the preview replaces only the text before the cursor
      {"sel{Left}{Tab}", "select|l", "*select self offset"},
      {"x sel{Tab}", "x select|", "*select self"},
      {"avg(sel{Tab}{Tab}", "avg(self|", "select *self"},
      {"a.cnt{Tab}", "a.count()|", "*count() percent()"},
      {"e", "e|", "select self percent()"},
      {"e{S-Tab}", "order|", "...offset describe *order"},
      {"e{Tab}{Tab}{Tab}{Tab}", "offset|", "...self percent() *offset"},
      {"sel{Home}", "|sel", ""},
      {"sel{Home}{Tab}", "|sel", ""},  // nothing before the cursor to complete
      {"sel ", "sel |", ""},
      {"zzz", "zzz|", ""},
      {"我{Tab}", "我的工作空间|", "*我的工作空间"},
  };
  for (const Case& c : cases) {
    Session s(withMenu(), {});
    feedAll(s, c.keys);
    EXPECT_EQ(state(s), c.state) << c.keys;
    EXPECT_EQ(menuState(s), c.menu) << c.keys;
  }
}

// Enter on a highlighted entry takes it and closes the menu; the next Enter enters the line.
// Without a highlighted entry, Enter enters the line at once.
TEST(Session, EnterTakesTheHighlightedEntryThenEntersTheLine) {
  Session s(withMenu(), {});
  EXPECT_EQ(feedAll(s, "x sel{Tab}{Tab}{Enter}"), Outcome::editing);
  EXPECT_EQ(state(s), "x self|");
  EXPECT_EQ(menuState(s), "");
  EXPECT_EQ(feedAll(s, "{Enter}"), Outcome::submitted);
  EXPECT_EQ(s.line(), "x self");

  s.begin();
  EXPECT_EQ(feedAll(s, "sel"), Outcome::editing);
  EXPECT_EQ(menuState(s), "select self");
  EXPECT_EQ(feedAll(s, "{Enter}"), Outcome::submitted);
  EXPECT_EQ(s.line(), "sel");
}

// The completer hears the whole line and the cursor in code points, only when the menu is
// wanted after edits; the menu shows whatever it returns, also right after a separator (an
// accepted entry is then inserted there).
TEST(Session, CompleterCalls) {
  std::vector<std::pair<std::string, std::size_t>> calls;
  Session s({[&](std::string_view line, std::size_t cursorChars) {
               calls.emplace_back(line, cursorChars);
               return std::vector<Suggestion>{{"any", ""}};
             },
             " (、", 6},
            {});
  feedAll(s, "我的x{Left}{Left}y");
  EXPECT_EQ(menuState(s), "any");
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::size_t>>{{"我y的x", 2}}));
  feedAll(s, "{End}(");
  EXPECT_EQ(menuState(s), "any");
  EXPECT_EQ(s.menuAnchor(), std::string_view("我y的x(").size());
  feedAll(s, " ");
  EXPECT_EQ(menuState(s), "any");
  EXPECT_EQ(calls.size(), 3u);
  // Separators are whole characters: 。 shares its first bytes with the separator 、.
  feedAll(s, "{C-u}a。b");
  EXPECT_EQ(menuState(s), "any");
  EXPECT_EQ(s.menuAnchor(), 0u);
  feedAll(s, "、c");
  EXPECT_EQ(s.menuAnchor(), std::string_view("a。b、").size());
}

// A paste goes into the line where the cursor is, line breaks and all, and runs nothing: Enter
// enters all of it as one line.
TEST(Session, PasteIsInsertedAndWaitsForEnter) {
  Session s(withMenu(), {});
  feedAll(s, "ab{Left}");
  EXPECT_EQ(s.feed({KeyCode::paste, "X\tY\x1b"}), Outcome::editing);
  EXPECT_EQ(state(s), "aX Y|b");
  EXPECT_EQ(s.feed({KeyCode::paste, "1\r\ntwo\rthree\n\nfour"}), Outcome::editing);
  EXPECT_EQ(state(s), "aX Y1\ntwo\nthree\n\nfour|b");
  EXPECT_EQ(feedAll(s, "{Home}{C-_}{C-_}"), Outcome::editing);  // one undo step per paste
  EXPECT_EQ(state(s), "a|b");
  s.feed({KeyCode::paste, "select *\nfrom cpu\n"});
  EXPECT_EQ(feedAll(s, "{Enter}"), Outcome::submitted);
  EXPECT_EQ(s.line(), "aselect *\nfrom cpu\nb");
  EXPECT_EQ(s.history(), (std::vector<std::string>{"aselect *\nfrom cpu\nb"}));
}

TEST(Session, KillsInARowYankAsOne) {
  struct Case {
    std::string keys, state;
  };
  const Case cases[] = {
      {"one two three{C-w}{C-w}{C-y}", "one two three|"},
      {"one two three{C-w}{C-w}{C-y}{C-y}", "one two threetwo three|"},
      {"one two three{C-w}x{BS}{C-w}{C-y}", "one two |"},        // a key between: a new kill
      {"one two three{Home}{M-d}{M-d}{C-y}", "one two| three"},  // forwards: appended
      {"one two{M-BS}{C-a}{C-k}{C-y}", "one |"},                 // backwards then forwards
      {"ab{C-a}{C-w}{C-e}{C-y}", "ab|"},                         // nothing killed: nothing lost
      {"ab{C-u}cd{C-a}{C-w}{C-e}{C-y}", "cdab|"},
  };
  for (const Case& c : cases) {
    Session s({}, {});
    feedAll(s, c.keys);
    EXPECT_EQ(state(s), c.state) << c.keys;
  }
}

TEST(Session, Undo) {
  struct Case {
    std::string keys, state;
  };
  const Case cases[] = {
      {"{C-_}", "|"},
      {"hello world{C-_}", "|"},  // the typed run is one step
      {"hello{Left} {C-_}", "hell|o"},
      {"hello world{C-w}{C-_}", "hello world|"},
      {"hello world{C-w}{C-w}{C-_}{C-_}", "hello world|"},
      {"hello{BS}{BS}{C-_}", "hell|"},
      {"hello{C-u}x{C-_}{C-_}", "hello|"},
      {"abc{Left}{C-k}{Home}{C-y}{C-_}", "|ab"},
      {"ab{Left}{C-t}{C-_}", "a|b"},
      {"x sel{Tab}{Tab}{C-_}", "x sel|"},  // the preview goes back in one step
      {"x sel{Tab}{Esc}{C-_}", "|"},
      {"sel{Tab}{Enter}{C-_}", "sel|"},
  };
  for (const Case& c : cases) {
    Session s(withMenu(), {});
    feedAll(s, c.keys);
    EXPECT_EQ(state(s), c.state) << c.keys;
  }
}

// A completer that matched only part of the word (after a namespace prefix) says where the
// replaced text may start: an accepted entry keeps what comes before, and the menu lines up
// under the part it replaces. It never replaces more than the word back to a separator.
TEST(Session, CompleterLimitsWhatIsReplaced) {
  Completer byPrefix = [](std::string_view line, std::size_t cursorChars) {
    Completions c({{"cpu", ""}, {"count()", ""}});
    std::string_view before = line.substr(0, cursorChars);
    std::size_t at = before.rfind("::");
    c.replaceFrom = at == std::string_view::npos ? 0 : at + 2;
    return c;
  };
  struct Case {
    std::string keys, state;
    std::size_t anchor;
  };
  const Case cases[] = {
      {"M::c{Tab}", "M::cpu|", 3},
      {"x M::c{Tab}{Tab}", "x M::count()|", 5},
      {"M::a.c{Tab}", "M::a.cpu|", 5},  // the separator is nearer than the prefix
      {"cp{Tab}", "cpu|", 0},
  };
  for (const Case& c : cases) {
    Session s({byPrefix, " \\(){}.,/-=+*", 6}, {});
    feedAll(s, c.keys);
    EXPECT_EQ(state(s), c.state) << c.keys;
    EXPECT_EQ(s.menuAnchor(), c.anchor) << c.keys;
  }
}

}  // namespace
}  // namespace korq::lineedit
