// The play view in a real terminal: korq inside tmux against the loopback test service.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <ostream>

#include "tests/e2e/tmux_run.h"
#include "tools/demo_data.h"
#include "tools/demo_service.h"
#include "tools/test_service.h"

namespace korq::testing {
namespace {

using namespace std::chrono_literals;

// Two series: "first" with a time column a second apart, a number and a text; "second"
// with two numbers and no time (one frame per 100 ms).
std::string twoSeries() {
  std::string first, second;
  for (int i = 0; i < 50; ++i)
    first += std::string(i ? "," : "") + "[" + std::to_string(1700000000000 + 1000 * i) + "," +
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
  // korq in a shell that stays after it, so the terminal can be looked at once korq ended.
  std::unique_ptr<TmuxRun> korq(int cols = 100) {
    return std::make_unique<TmuxRun>(
        std::string("sh -c '") + KORQ_BIN + "; exec sleep 600'",
        std::map<std::string, std::string>{{"HOME", home.path()},
                                           {"LANG", "C.UTF-8"},
                                           {"KORQ_TEST_RELEASE_URL", release.baseURL()}},
        cols, 30);
  }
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
    t.type("M::two");
    t.keys({"Enter"});
  }
};

bool hasBars(const std::string& screen) {
  for (const char* bar : {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"})
    if (screen.find(bar) != std::string::npos) return true;
  return false;
}

// The keys that end a series. After the first series ends, the second plays, to its end or
// ended by the same key; then the prompt comes back with the terminal as it was.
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
  // The third frame stays a second (its time stamp is a second after the second's): long
  // enough to be seen on a loaded machine, where the first frame's 100 ms can pass unseen.
  ASSERT_TRUE(t->waitScreen([](const std::string& s) {
    return s.find("first fields - 1.00X(S: 1s) (") != std::string::npos &&
           s.find(") 3/50") != std::string::npos && hasBars(s) &&
           s.find("first info") != std::string::npos && s.find("host: h") != std::string::npos;
  })) << t->screen();
  t->keys({c.key});  // ends the first series; the second plays
  ASSERT_TRUE(t->waitText("second fields")) << t->screen();
  if (c.alsoEndsTheSecond) t->keys({c.key});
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

TEST_F(Play, ATerminatedKorqGivesTheTerminalBack) {
  auto t = korq();
  startPlaying(*t);
  ASSERT_TRUE(t->waitText("first fields")) << t->screen();
  ASSERT_EQ(::kill(korqPid(*t), SIGTERM), 0);
  // The screen from before playback is back and the terminal is in its usual modes.
  ASSERT_TRUE(t->waitScreen([](const std::string& s) {
    return s.find("korq-demo > M::two") != std::string::npos &&
           s.find("first fields") == std::string::npos;
  })) << t->screen();
  const std::string modes = t->terminalModes();
  for (const char* mode : {"-icanon", "-echo ", "-isig", "-opost", "-icrnl"})
    EXPECT_EQ(modes.find(mode), std::string::npos) << mode << "\n" << modes;
  EXPECT_NE(modes.find("icanon"), std::string::npos) << modes;
}

}  // namespace
}  // namespace korq::testing
