#include "tools/test_service.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "build_info.h"
#include "client/http.h"
#include "tests/support/slowdown.h"

namespace korq::tools {
namespace {

using namespace std::chrono_literals;

std::string bodyOf(const Result<http::Response>& out) { return out ? out->body : out.error(); }

TEST(TestService, ScriptedRepliesRunInOrderAndTheLastStays) {
  TestService svc;
  svc.script("POST", "/x", Reply{200, "first"});
  svc.script("POST", "/x", Reply{201, "second"});
  auto t = http::newQueryTransport();
  const std::string url = svc.baseURL() + "/x?page=1";
  EXPECT_EQ(bodyOf(t->send({"POST", url, "1"})), "first");
  EXPECT_EQ(bodyOf(t->send({"POST", url, "2"})), "second");
  auto third = t->send({"POST", url, "3"});
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(third->status, 201);
  EXPECT_EQ(third->body, "second");
  // The script is per method: a GET of the same path is unscripted.
  auto get = t->send({"GET", svc.baseURL() + "/x", ""});
  ASSERT_TRUE(get) << get.error();
  EXPECT_EQ(get->status, 404);

  auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[2].body, "3");
  EXPECT_EQ(reqs[2].target, "/x?page=1");
  EXPECT_EQ(reqs[2].path, "/x");
  EXPECT_EQ(reqs[2].header("host"), svc.baseHost());
  for (const auto& [name, value] : reqs[2].headers) {
    EXPECT_EQ(name.find('_'), std::string::npos) << "not sent by the client: " << name;
  }
}

// The delay is an hour: a service that waited it out before stopping would hold this test
// until ctest's time limit. Whether the client then gets the reply or a closed connection
// is a race, and not asserted.
TEST(TestService, StopsPromptlyWhileAReplyIsDelayed) {
  std::thread client;
  {
    TestService svc;
    Reply slow{200, "{}"};
    slow.delay = std::chrono::hours(1);
    svc.script("POST", "/slow", slow);
    client = std::thread([url = svc.baseURL() + "/slow"] {
      (void)http::newQueryTransport()->send({"POST", url, "{}"});
    });
    ASSERT_TRUE(svc.waitForRequests(1, testing::scaled(5s)));
  }
  client.join();
}

// The demo executable: prints where it listens, serves, and ends cleanly on SIGINT.
TEST(DemoExecutable, ServesUntilInterrupted) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(KORQ_DEMO_BIN, KORQ_DEMO_BIN, "--port", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  char line[128] = {};
  const bool gotLine = fgets(line, sizeof line, lines) != nullptr;
  const std::string first = line;
  std::string host;
  if (first.rfind("listening on ", 0) == 0) host = first.substr(13, first.size() - 14);

  Result<http::Response> version = fail("no address announced");
  if (!host.empty())
    version = http::newQueryTransport()->send({"GET", "http://" + host + "/korqcli/version", ""});
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  fclose(lines);

  ASSERT_TRUE(gotLine);
  EXPECT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
  ASSERT_TRUE(version) << version.error();
  EXPECT_NE(version->body.find(build::version), std::string::npos);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace korq::tools
