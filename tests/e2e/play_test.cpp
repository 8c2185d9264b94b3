// The play view in a real terminal: korq inside tmux against the loopback test service.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <regex>

#include "tests/e2e/tmux_run.h"
#include "tools/demo_data.h"
#include "tools/demo_service.h"
#include "tools/test_service.h"

namespace korq::testing {
namespace {

using namespace std::chrono_literals;

// Rows of the first series: 40 s of playing, long enough for a test's keys on a slow machine.
constexpr int kFirstRows = 100;

// Two series: "first" with a time column 400 ms apart, a number and a text; "second" with
// two numbers and no time (one frame per 100 ms).
std::string twoSeries() {
  std::string first, second;
  for (int i = 0; i < kFirstRows; ++i)
    first += std::string(i ? "," : "") + "[" + std::to_string(1700000000000 + 400 * i) + "," +
             std::to_string(i % 7 + 1) + ",\"h" + std::to_string(i % 3) + "\"]";
  for (int i = 0; i < 30; ++i)
    second +=
        std::string(i ? "," : "") + "[" + std::to_string(i) + "," + std::to_string(30 - i) + "]";
  return R"({"content":[{"series":[{"name":"first","columns":["time","v","host"],"values":[)" +
         first + R"(]},{"name":"second","columns":["a","b"],"values":[)" + second +
         R"(]}],"cost":"1ms"}]})";
}

struct Play : ::testing::Test {
  tools::TestService svc;      // the query service
  tools::TestService release;  // the release server, publishing this build's version
  TempDir home, work;
  void SetUp() override {
    if (!TmuxRun::available()) GTEST_SKIP() << "tmux is not installed";
    svc.setFallback(tools::DemoService());
    release.setFallback(tools::DemoService());
    svc.script("POST", "/v1/query", tools::Reply(200, twoSeries()));
    std::filesystem::create_directories(home.path() + "/.korq");
    writeFile(home.path() + "/.korq/korq.toml",
              std::string("log_level = \"debug\"\n[[workspace]]\nworkspace = \"") + demo::workspace + "\"\ntoken = \"" +
                  demo::token + "\"\ndesc = \"demo\"\nhttps = false\nhost = \"" + svc.baseHost() +
                  "\"\n");
  }
  // A failed test shows what korq logged (the query, the reply, the player's steps).
  void TearDown() override {
    if (HasFailure()) {
      std::fprintf(stderr, "korq.log:\n%s\n", readFile(home.path() + "/.korq/korq.log").c_str());
    }
  }
  std::map<std::string, std::string> env(const char* term = nullptr) const {
    std::map<std::string, std::string> e = {
        {"HOME", home.path()}, {"LANG", "C.UTF-8"}, {"KORQ_TEST_RELEASE_URL", release.baseURL()}};
    if (term) e["TERM"] = term;
    return e;
  }
  // korq in a shell that stays after it, so the terminal can be looked at once korq ended;
  // the terminal's modes from before korq started are in modesFile().
  std::unique_ptr<TmuxRun> korq(int cols = 100, int rows = 30, const char* term = nullptr) {
    return std::make_unique<TmuxRun>(
        std::string("sh -c 'stty -a > ") + modesFile() + "; " + KORQ_BIN + "; exec sleep 600'",
        env(term), cols, rows);
  }
  std::string modesFile() const { return home.path() + "/modes-before"; }
  // The pid of korq, the shell's child.
  static int korqPid(const TmuxRun& t) {
    const std::string shell = std::to_string(t.pid());
    return std::stoi("0" + readFile("/proc/" + shell + "/task/" + shell + "/children"));
  }
  // Turns the play view on and sends the query.
  void startPlaying(TmuxRun& t) {
    ASSERT_TRUE(t.waitText("korq-demo >")) << t.screen();
    t.type("play");
    t.keys({"Enter"});
    // The next prompt first: typed ahead, the query would show before it on a dumb terminal.
    ASSERT_TRUE(t.waitText("korq-demo > play\nkorq-demo >")) << t.screen();
    t.type("M::two");
    t.keys({"Enter"});
  }
};

bool hasBars(const std::string& screen) {
  for (const char* bar : {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"})
    if (screen.find(bar) != std::string::npos) return true;
  return false;
}

// The row of the first series on screen, from the footer ("12/100 · 1x · ...", "end 100/100
// · ..."); 0 when none.
int rowShown(const std::string& screen) {
  static const std::regex counter("(?:^|\n)(?:end )?(\\d+)/" + std::to_string(kFirstRows) + " · ");
  std::smatch m;
  return std::regex_search(screen, m, counter) ? std::stoi(m[1]) : 0;
}

// The value the first series has in row n (from 1), as its sparkline's title shows it.
std::string valueTitle(int n) { return "v - " + std::to_string((n - 1) % 7 + 1) + ".000"; }

// The keys that end a series. After the first series ends, the second plays to its end and is
// held there, or is ended by the same key; then the prompt comes back with the terminal as it
// was.
struct EndKey {
  const char* name;
  const char* key;  // as tmux names it
  bool alsoEndsTheSecond;
};
constexpr EndKey kEndKeys[] = {{"q", "q", false}, {"CtrlC", "C-c", true}};
void PrintTo(const EndKey& k, std::ostream* out) { *out << k.key; }

struct PlayEndKey : Play, ::testing::WithParamInterface<EndKey> {};

TEST_P(PlayEndKey, EndsTheSeriesTheNextPlaysAndTheTerminalComesBack) {
  const EndKey& c = GetParam();
  auto t = korq(200);  // wide enough for the whole group title
  ASSERT_TRUE(t->waitText("korq-demo >")) << t->screen();
  const std::string modesBefore = t->terminalModes();
  startPlaying(*t);
  // The whole group title: name, speed, wait, time and the counter.
  static const std::regex title(
      R"(first fields - 1\.00X\(S: \d+m?s\) \(\d{4}-\d\d-\d\d [0-9:]{8} [+-]\d{4} [^)]*\) \d+/)" +
      std::to_string(kFirstRows));
  ASSERT_TRUE(t->waitScreen([](const std::string& s) {
    return rowShown(s) >= 3 && std::regex_search(s, title) && hasBars(s) &&
           s.find("first info") != std::string::npos && s.find("host: h") != std::string::npos;
  })) << t->screen();
  t->keys({c.key});  // ends the first series; the second plays
  ASSERT_TRUE(t->waitText("second fields")) << t->screen();
  if (c.alsoEndsTheSecond)
    t->keys({c.key});
  else  // q at the held last row
    ASSERT_TRUE(t->waitText("end 30/30 · any key: next")) << t->screen();
  if (!c.alsoEndsTheSecond) t->keys({c.key});
  ASSERT_TRUE(t->waitText("korq-demo > M::two\n\n\nkorq-demo >", 20s)) << t->screen();
  EXPECT_EQ(t->terminalModes(), modesBefore);
  // The prompt works as before.
  t->type("pretty");
  t->keys({"Enter"});
  ASSERT_TRUE(t->waitText("korq-demo > pretty\nkorq-demo >")) << t->screen();
}

INSTANTIATE_TEST_SUITE_P(Keys, PlayEndKey, ::testing::ValuesIn(kEndKeys),
                         [](const ::testing::TestParamInfo<EndKey>& param) {
                           return std::string(param.param.name);
                         });

// Growing and shrinking the terminal lays the screen out again for its new size at once:
// the group's bottom border right above the footer, which is on the last row.
TEST_F(Play, AResizeRelayoutsAtTheNewSize) {
  auto t = korq(80, 24);
  startPlaying(*t);
  ASSERT_TRUE(t->waitScreen([](const std::string& s) { return rowShown(s) >= 2; })) << t->screen();
  struct Size {
    int cols, rows;
  } sizes[] = {{120, 40}, {60, 15}, {80, 24}};
  for (const Size& z : sizes) {
    t->resize(z.cols, z.rows);
    // Both kinds of column: the group takes the left half, over every row but the footer's.
    std::string bottom = "└";
    for (int i = 0; i < z.cols / 2 - 2; ++i) bottom += "─";
    bottom += "┘";
    ASSERT_TRUE(t->waitUntil([&](const std::vector<std::string>& rows) {
      return static_cast<int>(rows.size()) >= z.rows && rows[z.rows - 2] == bottom &&
             rowShown(rows[z.rows - 1]) > 0 && rows[0].starts_with("┌─first fields");
    })) << z.cols
        << "x" << z.rows << "\n"
        << t->screen();
  }
}

TEST_F(Play, PauseThenStepBackShowsAnEarlierRow) {
  auto t = korq(100, 30);
  startPlaying(*t);
  ASSERT_TRUE(t->waitScreen([](const std::string& s) { return rowShown(s) >= 3; })) << t->screen();
  t->keys({"Space"});
  std::string paused;
  ASSERT_TRUE(t->waitScreen([&](const std::string& s) {
    paused = s;
    return s.find(" · 1x · paused · ") != std::string::npos;
  })) << t->screen();
  const int k = rowShown(paused);
  ASSERT_GE(k, 3) << paused;
  EXPECT_NE(paused.find(valueTitle(k)), std::string::npos) << paused;
  t->keys({"Left"});
  t->keys({"Left"});
  ASSERT_TRUE(t->waitScreen([&](const std::string& s) {
    return rowShown(s) == k - 2 && s.find(valueTitle(k - 2)) != std::string::npos &&
           s.find(" · paused · ") != std::string::npos;
  })) << "from row "
      << k << "\n"
      << t->screen();
  t->keys({"Right"});
  ASSERT_TRUE(t->waitScreen([&](const std::string& s) {
    return rowShown(s) == k - 1 && s.find(valueTitle(k - 1)) != std::string::npos;
  })) << t->screen();
  // Ctrl+C while paused ends the series; the second plays, Ctrl+C ends it too.
  t->keys({"C-c"});
  ASSERT_TRUE(t->waitText("second fields")) << t->screen();
  t->keys({"C-c"});
  ASSERT_TRUE(t->waitText("korq-demo > M::two\n\n\nkorq-demo >")) << t->screen();
  t->type("exit");
  t->keys({"Enter"});
  ASSERT_TRUE(t->waitText("Bye!")) << t->screen();
  ASSERT_TRUE(t->waitScreen([&](const std::string&) {
    return t->terminalModes() == readFile(modesFile());
  })) << t->terminalModes()
      << "\nbefore:\n"
      << readFile(modesFile());
}

TEST_F(Play, TheLastRowIsHeldUntilAKey) {
  auto t = korq(100, 30);
  startPlaying(*t);
  ASSERT_TRUE(t->waitText("first fields")) << t->screen();
  t->keys({"q"});
  ASSERT_TRUE(t->waitText("end 30/30 · any key: next")) << t->screen();
  // Still held after a resize, laid out for the new size.
  t->resize(90, 20);
  ASSERT_TRUE(t->waitUntil([](const std::vector<std::string>& rows) {
    return rows.size() >= 20 && rows[19] == "end 30/30 · any key: next" &&
           rows[0].starts_with("┌─second fields") && rows[0].ends_with("┐");
  })) << t->screen();
  EXPECT_NE(t->screen().find("a - 29.000"), std::string::npos) << t->screen();
  t->keys({"x"});
  ASSERT_TRUE(t->waitText("korq-demo > M::two\n\n\nkorq-demo >")) << t->screen();
}

TEST_F(Play, ATerminalThatCannotShowItGetsThePrettyView) {
  auto t = korq(100, 30, "dumb");
  startPlaying(*t);
  const std::string rows = std::to_string(kFirstRows + 30);
  ASSERT_TRUE(t->waitText(rows + " rows, cost 1ms")) << t->screen();
  const std::string screen = t->scrollback();
  EXPECT_NE(screen.find("korq-demo > M::two\nplay view needs a terminal that can move the "
                        "cursor; showing the result as text\n-----------------[ 1.first ]"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("-----------------[ " + rows + ".second ]"), std::string::npos) << screen;
}

TEST_F(Play, ATerminatedKorqGivesTheTerminalBack) {
  auto t = korq();
  startPlaying(*t);
  ASSERT_TRUE(t->waitText("first fields")) << t->screen();
  t->keys({"Space"});
  ASSERT_TRUE(t->waitText(" · paused · ")) << t->screen();
  ASSERT_EQ(::kill(korqPid(*t), SIGTERM), 0);
  // The screen from before playback is back and the terminal is in the modes it had before
  // korq started.
  ASSERT_TRUE(t->waitScreen([](const std::string& s) {
    return s.find("korq-demo > M::two") != std::string::npos &&
           s.find("first fields") == std::string::npos;
  })) << t->screen();
  ASSERT_TRUE(t->waitScreen([&](const std::string&) {
    return t->terminalModes() == readFile(modesFile());
  })) << t->terminalModes()
      << "\nbefore:\n"
      << readFile(modesFile());
}

// Ctrl+Z at a shell with job control: the shell's prompt with the terminal as it was, and the
// view drawn again on fg.
TEST_F(Play, CtrlZSuspendsAndFgDrawsTheViewAgain) {
  auto t = std::make_unique<TmuxRun>("bash --norc --noprofile -i", env(), 100, 30);
  ASSERT_TRUE(t->waitScreen([](const std::string& s) { return !s.empty() && s != "\n"; }));
  t->type(std::string("PS1='sh> '; ") + KORQ_BIN);
  t->keys({"Enter"});
  startPlaying(*t);
  ASSERT_TRUE(t->waitScreen([](const std::string& s) { return rowShown(s) >= 2; })) << t->screen();
  t->keys({"C-z"});
  ASSERT_TRUE(t->waitText("Stopped")) << t->screen();
  EXPECT_EQ(t->screen().find("first fields"), std::string::npos) << t->screen();
  t->type("fg");
  t->keys({"Enter"});
  ASSERT_TRUE(t->waitScreen([](const std::string& s) {
    return s.starts_with("┌─first fields") && rowShown(s) > 0;
  })) << t->screen();
  t->keys({"q"});
  ASSERT_TRUE(t->waitText("second fields")) << t->screen();
  t->keys({"q"});
  // The screen of before the playback is the shell's now: "sh> fg", the command, then korq.
  ASSERT_TRUE(t->waitText(std::string(KORQ_BIN) + "\n\n\nkorq-demo >")) << t->screen();
}

}  // namespace
}  // namespace korq::testing
