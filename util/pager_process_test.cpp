#include "util/pager_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/slowdown.h"
#include "util/platform.h"

namespace korq {
namespace {

TEST(PagerProcess, CommandProgram) {
  struct Case {
    std::string_view command, program;
  } cases[] = {
      {"less -SRXF", "less"},        {"  most", "most"},
      {"LESS=R less", "less"},       {"A=1 B=2\t/usr/bin/less -R", "/usr/bin/less"},
      {"./dir/x=y -n", "./dir/x=y"}, {"=x cat", "=x"},
      {"A=1", ""},                   {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(commandProgram(c.command), c.program) << c.command;
}

struct Folder {
  std::string path;
  Folder() {
    char tmpl[] = "/tmp/korq-pager-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

TEST(PagerProcess, FindsProgram) {
  Folder dir;
  ASSERT_TRUE(writeWholeFile(dir.path + "/plain", "text", 0644).ok());
  EXPECT_TRUE(findsProgram("sh", "/nonexistent:/bin"));
  EXPECT_TRUE(findsProgram("/bin/sh", nullptr));
  EXPECT_FALSE(findsProgram("sh", "/nonexistent"));
  EXPECT_FALSE(findsProgram("sh", nullptr));
  EXPECT_FALSE(findsProgram("korq-no-such-pager", "/bin:/usr/bin"));
  EXPECT_FALSE(findsProgram(dir.path + "/plain", nullptr));  // not executable
  EXPECT_FALSE(findsProgram("plain", dir.path.c_str()));
  EXPECT_FALSE(findsProgram(dir.path, nullptr));  // a folder
  EXPECT_FALSE(findsProgram("", "/bin"));
}

// A pager gets everything written, its environment says how less should behave, and while it
// runs korq ignores SIGINT; afterwards the handler is the one from before.
TEST(PagerProcess, RunsThroughTheShellAndGivesSigintBack) {
  Folder dir;
  const std::string out = dir.path + "/paged";
  auto launcher = newPagerLauncher();
  struct sigaction before {};
  ::sigaction(SIGINT, nullptr, &before);
  ::unsetenv("LESS");
  auto pager = launcher->start("cat > " + out + "; echo \"LESS=$LESS\" >> " + out + "; exit 3");
  ASSERT_TRUE(pager.ok()) << pager.error();
  struct sigaction during {};
  ::sigaction(SIGINT, nullptr, &during);
  EXPECT_EQ(during.sa_handler, SIG_IGN);
  EXPECT_TRUE((*pager)->write("one\n"));
  EXPECT_TRUE((*pager)->write("two\n"));
  EXPECT_EQ((*pager)->finish(), 3);
  struct sigaction after {};
  ::sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  auto text = readWholeFile(out);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "one\ntwo\nLESS=FRSXK\n");
}

// A pager that quits early: the next writes fail, quietly.
TEST(PagerProcess, APagerThatQuitsTakesNoMore) {
  ::signal(SIGPIPE, SIG_IGN);  // as korq's main does
  auto launcher = newPagerLauncher();
  auto pager = launcher->start("head -c 1 >/dev/null");
  ASSERT_TRUE(pager.ok()) << pager.error();
  const std::string block(1 << 16, 'x');
  bool refused = false;
  for (int i = 0; i < 64 && !refused; ++i) refused = !(*pager)->write(block);
  EXPECT_TRUE(refused);
  EXPECT_EQ((*pager)->finish(), 0);
}

// A plain command replaces the shell: the pager is korq's own child, so the end signal reaches
// it (and Ctrl+C reaches it alone, not a shell between).
TEST(PagerProcess, APlainCommandIsThePagerItselfAndEndsOnRequest) {
  Folder dir;
  const std::string script = dir.path + "/pager";
  ASSERT_TRUE(writeWholeFile(script, "#!/bin/sh\necho $PPID > \"$0.parent\"\nexec sleep 60\n", 0755)
                  .ok());
  auto launcher = newPagerLauncher();
  auto pager = launcher->start("LESS=x " + script + " -R");
  ASSERT_TRUE(pager.ok()) << pager.error();
  // The pager says who started it, then waits.
  const auto until = std::chrono::steady_clock::now() + testing::scaled(std::chrono::seconds(10));
  while (!std::filesystem::exists(script + ".parent") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto parent = readWholeFile(script + ".parent");
  ASSERT_TRUE(parent.ok());
  EXPECT_EQ(*parent, std::to_string(::getpid()) + "\n");
  endRunningPager();
  EXPECT_EQ((*pager)->finish(), 128 + SIGTERM);
}

TEST(PagerProcess, AMissingProgramDoesNotStart) {
  auto launcher = newPagerLauncher();
  auto pager = launcher->start("korq-no-such-pager -R");
  ASSERT_FALSE(pager.ok());
  EXPECT_EQ(pager.error(), "pager \"korq-no-such-pager -R\": korq-no-such-pager not found");
  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_NE(now.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace korq
