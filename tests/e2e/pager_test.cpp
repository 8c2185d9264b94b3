// Long results through the pager, in a real terminal: korq inside tmux against the loopback
// test service, with a pager script that records what it gets, and with less.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "tests/e2e/session.h"
#include "tests/e2e/tmux_run.h"

namespace korq::testing {
namespace {

using namespace std::chrono_literals;

// A pager that keeps what it is given beside itself and says on the screen how many lines.
const char* kFakePager =
    "#!/bin/sh\n"
    "cat > \"$0.in\"\n"
    "echo run >> \"$0.runs\"\n"
    "echo \"FAKE PAGER: $(wc -l < \"$0.in\") lines\"\n";

struct Paging : ::testing::Test {
  Session s;
  void SetUp() override {
    if (!TmuxRun::available()) GTEST_SKIP() << "tmux is not installed";
  }
  // korq at a prompt in a window of 80 x 24, in a shell that stays after it.
  std::unique_ptr<TmuxRun> korq(std::map<std::string, std::string> env = {}) {
    auto all = s.env();
    all["LC_ALL"] = "C";
    all["PAGER"] = "";
    for (auto& [k, v] : env) all[k] = v;
    return std::make_unique<TmuxRun>("sh -c '" + kKorq + "; exec sleep 600'", all, 80, 24,
                                     s.work.path());
  }
  std::string fakePager() {
    const std::string path = s.work.file("fake-pager");
    writeFile(path, kFakePager);
    ::chmod(path.c_str(), 0755);
    return path;
  }
  int pagerRuns() {
    const std::string runs = s.work.file("fake-pager.runs");
    if (!std::filesystem::exists(runs)) return 0;
    std::string text = readFile(runs);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  // What korq prints for a line without any pager: its output in a pipe.
  std::string printed(const std::string& lines) {
    auto env = s.env();
    env["LC_ALL"] = "C";
    return runProcess(kKorq, {"-quiet"}, env, s.work.path(), lines).out;
  }
  static void enter(TmuxRun& t, const std::string& line) {
    t.type(line);
    t.key("Enter");
  }
};

// A result longer than the window goes to the pager whole; one that fits is printed as it
// is; pager_off prints every result; the play view never pages. Lines piped in never page
// (the run that gives the text to compare with is one, and the pager counts one run).
TEST_F(Paging, LongResultsGoThroughThePagerShortOnesDoNot) {
  const std::string pager = fakePager();
  s.config(demo::token, "pager = \"" + pager + "\"\n");
  auto t = korq();
  ASSERT_TRUE(t->waitText("korq-demo >")) << t->screen();

  enter(*t, "M::system");  // 120 rows of blocks: far more than 24 rows
  const std::string system = printed("M::system\n");
  const auto lines = std::count(system.begin(), system.end(), '\n');
  ASSERT_TRUE(t->waitText("FAKE PAGER: " + std::to_string(lines) + " lines\nkorq-demo >"))
      << t->screen();
  EXPECT_EQ(readFile(pager + ".in"), system);

  enter(*t, "show_measurement()");  // 7 lines
  ASSERT_TRUE(t->waitText("3 rows, cost 1ms\nkorq-demo >")) << t->screen();
  EXPECT_EQ(pagerRuns(), 1);

  enter(*t, "table");
  enter(*t, "M::cpu");  // 21 lines: fits with a row for the prompt
  ASSERT_TRUE(t->waitText("10 rows, cost 12ms\nkorq-demo >")) << t->screen();
  EXPECT_EQ(pagerRuns(), 1);

  enter(*t, "pager_off");
  enter(*t, "M::system");
  ASSERT_TRUE(t->waitText("120 rows, cost 9ms\nkorq-demo >")) << t->screen();
  EXPECT_EQ(pagerRuns(), 1);

  enter(*t, "pager_on");
  enter(*t, "help");  // longer than the window
  ASSERT_TRUE(t->waitText("FAKE PAGER: ")) << t->screen();
  EXPECT_EQ(pagerRuns(), 2);

  // A one-column series in the play view is listed, never paged.
  std::string names;
  for (int i = 0; i < 60; ++i) names += std::string(i ? "," : "") + "[\"n" + std::to_string(i) + "\"]";
  s.svc.script("POST", "/v1/query",
               tools::Reply(200, R"({"content":[{"series":[{"name":"names","columns":["name"],)"
                                 R"("values":[)" + names + "]}]}]}"));
  enter(*t, "play");
  enter(*t, "M::names");
  ASSERT_TRUE(t->waitText("n59\nkorq-demo >")) << t->screen();
  EXPECT_EQ(pagerRuns(), 2);
}

// With less: a long result shows its first screen and less's prompt; Ctrl+C (korq sets
// LESS=FRSXK) or q quits it and gives a clean prompt with the terminal's modes as they were;
// korq reports no stopped output.
TEST_F(Paging, LessPagesAndCtrlCOrQReturnsToAPromptAsBefore) {
  if (!std::filesystem::exists("/usr/bin/less")) GTEST_SKIP() << "less is not installed";
  s.config(demo::token);
  auto all = s.env();
  all["LC_ALL"] = "C";
  all["PAGER"] = "";
  auto t = std::make_unique<TmuxRun>("env -u LESS sh -c '" + kKorq + "; exec sleep 600'", all,
                                     80, 24, s.work.path());
  ASSERT_TRUE(t->waitText("korq-demo >")) << t->screen();
  const std::string modes = t->terminalModes();
  enter(*t, "table");
  for (const char* key : {"C-c", "q"}) {
    enter(*t, "M::system");
    ASSERT_TRUE(t->waitUntil([](const std::vector<std::string>& rows) {
      return rows.size() >= 24 && rows[23] == ":" &&
             rows[0].find("system host=web1") != std::string::npos;
    })) << key << "\n" << t->screen();
    t->key(key);
    ASSERT_TRUE(t->waitUntil([](const std::vector<std::string>& rows) {
      auto last = std::find_if(rows.rbegin(), rows.rend(), [](auto& r) { return !r.empty(); });
      return last != rows.rend() && *last == "korq-demo >";
    })) << key << "\n" << t->screen();
    EXPECT_EQ(t->screen().find("output interrupted"), std::string::npos) << t->screen();
    EXPECT_EQ(t->terminalModes(), modes) << key;
  }

  // The prompt goes on as before; a short result is printed without less.
  enter(*t, "show_measurement()");
  ASSERT_TRUE(t->waitText("3 rows, cost 1ms\nkorq-demo >")) << t->screen();
}

// A pager that cannot start: the result is printed as it is, and one warning says why.
TEST_F(Paging, APagerThatCannotStartPrintsTheResult) {
  s.config(demo::token);
  auto t = korq({{"PAGER", "nopager -x"}});
  ASSERT_TRUE(t->waitText("korq-demo >")) << t->screen();
  enter(*t, "M::system");
  ASSERT_TRUE(t->waitText("120 rows, cost 9ms\n"
                          "pager \"nopager -x\": nopager not found; printed without the pager\n"
                          "korq-demo >"))
      << t->screen();
}

}  // namespace
}  // namespace korq::testing
