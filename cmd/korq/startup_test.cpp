// Start-up in-process: korqMain over a string console and scripted transports, with a
// temporary home folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "build_info.h"
#include "client/fake_transport.h"
#include "client/version.h"
#include "cmd/korq/app.h"
#include "logger/test_support.h"
#include "tests/e2e/process.h"

namespace korq {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

constexpr const char* kToken = "tkn_0123456789abcdef";  // shown masked as "tkn_*******"

// One korq run in memory: a scripted query service, a string console and a home folder of its own.
// Members are destroyed in reverse order, so home is declared first and outlasts the HOME override
// that points into it.
struct StartUp {
  TempDir home;
  log::test::ScopedEnv homeEnv{"HOME", home.path().c_str()};
  StringWriter* console = nullptr;      // owned by app
  http::FakeTransport* net = nullptr;   // the query service; owned by app
  std::atomic<int> manifestFetches{0};  // clients made for the release manifest
  // Names the running build's own version, so no update notice is printed. It is read when a
  // manifest client is made, so a changed body must be set before run().
  std::string manifestBody =
      std::string(R"({"version":")") + build::version + R"(","build_at":"then"})";
  std::unique_ptr<App> app;

  StartUp() {
    log::testing::resetForTest();  // no root logger from an earlier test
    std::filesystem::create_directories(home.file(".korq"));
    AppIo io;
    auto c = std::make_unique<StringWriter>();
    // The raw pointer is taken before the move hands ownership to the App; it is valid only while
    // app lives.
    console = c.get();
    io.console = std::move(c);
    io.noColor = true;
    auto n = std::make_unique<http::FakeTransport>();
    net = n.get();
    io.queryClient = std::move(n);
    // Captures this, which is why the fixture can be neither copied nor assigned: a copy's app
    // would still count fetches in the old object.
    io.newManifestClient = [this] {
      ++manifestFetches;
      auto m = std::make_unique<http::FakeTransport>();
      m->reply(200, manifestBody);
      return m;
    };
    app = std::make_unique<App>(std::move(io));
  }
  // The app goes first, while the logger and home still exist. The reset then drops the root
  // logger that korqMain pointed at a log file inside home.
  ~StartUp() {
    app.reset();
    log::testing::resetForTest();
  }

  std::string cfgPath() const { return home.file(".korq/korq.toml"); }
  // extra goes ahead of the [[workspace]] header because TOML assigns keys after a header to that
  // table; a top-level key such as timeout would otherwise land in the workspace.
  void config(const std::string& extra = "") {
    writeFile(cfgPath(), extra + "[[workspace]]\nworkspace = \"wksp_1\"\ntoken = \"" + kToken +
                             "\"\ndesc = \"prod\"\nhttps = false\nhost = \"svc.test:8080\"\n");
  }
  int run(const std::vector<std::string>& args) { return korqMain(args, *app); }
  StartUp(const StartUp&) = delete;
  StartUp& operator=(const StartUp&) = delete;
  // Flushes first, as text may still wait in the sink. The result is everything written since
  // construction, not just the latest part.
  std::string output() {
    app->sink->flush();
    return console->text;
  }
};

TEST(StartUp, GoodConfigurationRunsTheLineAfterTheBanner) {
  StartUp f;
  f.config();
  // Replies are used in order: the first answers the token check, the second the query.
  f.net->reply(200, "{}");
  // 1619346494000 is in milliseconds: 1619346494 s is 2021-04-25 10:28:14 UTC, the time expected
  // in the view below.
  f.net->reply(200, R"({"content":[{"series":[{"name":"cpu","columns":["time","v"],)"
                    R"("values":[[1619346494000,1]]}],"cost":"1ms"}]})");
  EXPECT_EQ(f.run({"-run", "M::cpu"}), 0);

  // The banner without an update notice (the release server has this version), then the view.
  EXPECT_EQ(f.output(), versionBanner() +
                            "-----------------[ 1.cpu ]-----------------\n"
                            "time 2021-04-25 10:28:14 +0000 UTC\n   v 1\n---------\n"
                            "1 rows, cost 1ms\n");
  EXPECT_EQ(f.manifestFetches, 1);

  const auto& sent = f.net->requests();
  // The manifest request is not among these two, since it travels over a transport of its own.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].url, "http://svc.test:8080/v1/check/clitoken");
  EXPECT_EQ(sent[0].body,
            std::string(R"({"workspace_uuid": "wksp_1", "token": ")") + kToken + "\"}");
  EXPECT_EQ(sent[1].url, "http://svc.test:8080/v1/query");
  EXPECT_THAT(sent[1].body, HasSubstr(R"("Query":"M::cpu")"));
  // The line went through the interpreter (recorded), and the log file is the default one.
  ASSERT_NE(f.app->history, nullptr);
  EXPECT_EQ(f.app->history->historyLines(), std::vector<std::string>{"M::cpu"});
  EXPECT_EQ(f.app->cfg.logFile, f.home.file(".korq/korq.log"));
}

TEST(StartUp, SourceFileIsOneQueryAndItsFailureEndsWithOne) {
  StartUp f;
  f.config();
  writeFile(f.home.file("q.krql"), "M::cpu\n  where x\n");
  f.net->reply(200, "{}");
  f.net->reply(400, R"({"error_code":"parse","message":"bad query"})");
  // The 400 makes doQuery return false, which runSource passes on and korqMain turns into status
  // 1.
  EXPECT_EQ(f.run({"-source", f.home.file("q.krql")}), 1);
  EXPECT_EQ(f.output(), versionBanner() + "[parse] bad query\n");
  ASSERT_EQ(f.net->requests().size(), 2u);
  // In this raw string \n is a backslash and an n: the file's line breaks arrive JSON-escaped, and
  // the final one is kept.
  EXPECT_THAT(f.net->requests()[1].body, HasSubstr(R"("Query":"M::cpu\n  where x\n")"));
  EXPECT_TRUE(f.app->history->historyLines().empty());  // a file is not a typed line
}

TEST(StartUp, NoWorkspaceEndsBeforeAnyNetworkUse) {
  StartUp f;
  // An empty array replaces the default workspace list with an empty one. korqMain then returns 0
  // before it creates the version check, hence no manifest fetch either.
  writeFile(f.cfgPath(), "workspace = []\n");
  EXPECT_EQ(f.run({}), 0);
  EXPECT_EQ(f.output(), "No workspace available\n");
  EXPECT_TRUE(f.net->requests().empty());
  EXPECT_EQ(f.manifestFetches, 0);
}

// The manifest fetch has already begun when the token check fails, but korqMain returns before the
// banner, the history and the query.
TEST(StartUp, TokenCheckFailuresEndWithMinusOneAndNothingMore) {
  struct Case {
    std::function<void(http::FakeTransport&)> script;
    std::string out;
  };
  const Case cases[] = {
      {[](http::FakeTransport& n) { n.reply(401, R"({"message":"bad token"})"); },
       "bad token\ncheck token failed:\ninvalid token or namespace on prod: wksp_1 <> "
       "tkn_*******\n"},
      {[](http::FakeTransport& n) { n.fail("Post \"http://svc.test:8080\": refused"); },
       "Post \"http://svc.test:8080\": refused\ncheck token failed:\nPost "
       "\"http://svc.test:8080\": refused\n"},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each case, so output, request count and history start empty.
    StartUp f;
    f.config();
    c.script(*f.net);
    EXPECT_EQ(f.run({"-run", "M::cpu"}), -1);
    EXPECT_EQ(f.output(), c.out);  // neither the banner nor a query
    EXPECT_EQ(f.net->requests().size(), 1u);
    // The history is created only after the token check passes, so null shows that start-up
    // stopped there.
    EXPECT_EQ(f.app->history, nullptr);
  }
}

// A configuration fault ends the process with a fatal log line (on standard output, here
// sent to standard error for the check) before anything is sent.
TEST(StartUp, ConfigurationFaultsAreFatalBeforeAnyNetworkUse) {
  // This style runs the test binary anew for each death test instead of continuing in a bare fork,
  // which matters where threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One fixture serves all cases because korqMain runs only in the child process; this app is
  // never started in the parent.
  StartUp f;
  struct Case {
    std::string toml;  // none: no file
    std::string fault;
  };
  const Case cases[] = {
      {"timeout = 30\n", "incompatible types: TOML value has type integer"},
      {"timeout = \"-1s\"\n", "timeout \"-1s\" is negative"},
      {"timeout = \"soon\"\n", "soon"},
      {"[[workspace\n", "toml: line 1"},
      {"", "korq.toml"},
  };
  for (const auto& c : cases) {
    // Clears the previous case's file, so that the last case, with empty toml, really finds none.
    std::filesystem::remove(f.cfgPath());
    if (!c.toml.empty()) writeFile(f.cfgPath(), c.toml);
    // The child's request list cannot be seen from the parent, so a send leaves a mark on standard
    // error, where the matcher below looks for its absence.
    f.net->onSend = [](const http::Request& r) {
      std::fprintf(stderr, "sent %s\n", r.url.c_str());
    };
    EXPECT_EXIT(
        {
          ::dup2(STDERR_FILENO, STDOUT_FILENO);
          f.run({"-run", "M::cpu"});
        },
        ::testing::ExitedWithCode(1),
        AllOf(HasSubstr("\tFATAL\tkorqcli\t"), HasSubstr(c.fault), Not(HasSubstr("sent "))))
        << c.toml;
  }
}

}  // namespace
}  // namespace korq
