// The files korq writes, under the conditions real use brings: several sessions at once, end
// signals with lines piped in, a full disk, endless inputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "tests/e2e/session.h"

namespace korq::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Sessions piping their lines in at once, round after round: the history holds every line of
// every session (they all fit within the bound), each once.
TEST(Files, SessionsAtOnceLoseNoHistoryLine) {
  Session s;
  s.config(demo::token, "max_history = 1000\n");
  constexpr int kRounds = 4, kSessions = 6, kLines = 5;
  std::set<std::string> want;
  for (int r = 0; r < kRounds; ++r) {
    std::vector<std::thread> sessions;
    std::vector<ProcessResult> results(kSessions);
    for (int p = 0; p < kSessions; ++p) {
      std::string input;
      for (int i = 0; i < kLines; ++i) {
        std::string line =
            "M::r" + std::to_string(r) + "s" + std::to_string(p) + "l" + std::to_string(i);
        want.insert(line);
        input += line + "\n";
      }
      sessions.emplace_back([&, p, input] { results[p] = s.run({}, input); });
    }
    for (auto& t : sessions) t.join();
    for (const auto& res : results) ASSERT_NE(res.status, -1) << res.err;
  }
  std::istringstream in(s.historyText());
  std::multiset<std::string> got;
  for (std::string line; std::getline(in, line);) got.insert(line);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want);
  EXPECT_EQ(got.size(), want.size());  // none twice
  // Nothing but the history and its lock file was left beside it.
  for (const auto& e : fs::directory_iterator(s.home.path() + "/.korq")) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "korq.toml" || name == "korq_history" || name == "korq_history.lock" ||
                name == "korq.log")
        << name;
  }
}

// korq with a pipe as standard input that the test keeps open, standard output to `out`.
struct PipedKorq {
  pid_t pid = -1;
  int in = -1;
  PipedKorq(Session& s, int out) {
    int p[2];
    EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
    auto env = s.env();
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      if (!env.count(kv.substr(0, kv.find('=')))) envs.push_back(kv);
    }
    for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
    // Made before the fork: a child that allocates could wait forever for a lock another
    // thread held at the fork.
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string work = s.work.path();
    char* argv[] = {const_cast<char*>(kKorq.c_str()), nullptr};
    pid = ::fork();
    if (pid == 0) {
      ::dup2(p[0], 0);
      ::dup2(out, 1);
      if (::chdir(work.c_str()) != 0) ::_exit(127);
      ::execve(kKorq.c_str(), argv, envp.data());
      ::_exit(127);
    }
    ::close(p[0]);
    in = p[1];
  }
  void send(const std::string& text) {
    EXPECT_EQ(::write(in, text.data(), text.size()), ssize_t(text.size()));
  }
  int waitExit() {
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (in >= 0) ::close(in);
    return WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
  }
  // Like waitExit, but a korq that hangs is killed after `limit` (status 137), so that the test
  // fails instead of hanging.
  int waitExit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int st = 0;
    while (::waitpid(pid, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid, SIGKILL);
        return waitExit();
      }
      std::this_thread::sleep_for(10ms);
    }
    if (in >= 0) ::close(in);
    return WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
  }
};

// SIGTERM and SIGHUP with lines piped in save the history, as in a terminal, and end korq by
// the signal: while it waits for the next line, while it prints a large result into a pipe
// read slowly, and while it is stuck writing into a pipe that is never read (what it could not
// write is dropped).
TEST(Files, EndSignalsWithLinesPipedInSaveTheHistory) {
  std::string rows;
  for (int i = 0; i < 40000; ++i)
    rows += (i ? "," : "") + std::string("[\"") + std::to_string(i) + "\"]";
  const std::string big =
      R"({"content":[{"series":[{"name":"n","columns":["v"],"values":[)" + rows + "]}]}]}";
  enum class Reader { none, slow, never };
  for (int sig : {SIGTERM, SIGHUP}) {
    for (Reader reader : {Reader::none, Reader::slow, Reader::never}) {
      const std::string what = std::to_string(sig) + " reader " + std::to_string(int(reader));
      Session s;
      s.config(demo::token);
      if (reader != Reader::none) s.svc.script("POST", "/v1/query", tools::Reply(200, big));
      int out[2];
      ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
      PipedKorq korq(s, out[1]);
      ::close(out[1]);
      korq.send("json\nM::cpu\n");
      ASSERT_TRUE(s.svc.waitForRequests(2, scaled(10s)));
      std::string seen;
      char buf[1024];
      if (reader == Reader::slow) {
        // Some of the result, then the signal while korq is still writing it.
        while (seen.size() < 4096) {
          ssize_t n = ::read(out[0], buf, sizeof buf);
          ASSERT_GT(n, 0);
          seen.append(buf, std::size_t(n));
        }
      } else if (reader == Reader::never) {
        // The pipe full (what it holds stops growing): korq waits to write the rest.
        for (int queued = 0, before = -1; queued == 0 || queued != before;) {
          before = queued;
          std::this_thread::sleep_for(scaled(200ms));
          ASSERT_EQ(::ioctl(out[0], FIONREAD, &queued), 0);
        }
      } else {
        std::this_thread::sleep_for(scaled(300ms));
      }
      ::kill(korq.pid, sig);
      std::thread drain([&] {
        if (reader == Reader::never) return;
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) {
          std::this_thread::sleep_for(1ms);
        }
      });
      EXPECT_EQ(korq.waitExit(scaled(30s)), 128 + sig) << what;
      drain.join();
      ::close(out[0]);
      EXPECT_EQ(s.historyText(), "json\nM::cpu") << what;
    }
  }
}

// Output into a pipe whose reader has gone (korq -run ... | head -1): the query itself went
// well, so the status stays 0; nothing ends korq early or makes it hang.
TEST(Files, AClosedOutputPipeIsNoFailedQuery) {
  Session s;
  s.config(demo::token);
  for (const char* line : {"M::system\n", "json\nM::system\n"}) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ::close(out[0]);  // gone before korq writes anything
    PipedKorq korq(s, out[1]);
    ::close(out[1]);
    korq.send(line);
    ::close(korq.in);
    korq.in = -1;
    EXPECT_EQ(korq.waitExit(), 0) << line;
  }
}

// A disk that fills up while -init writes: the configuration there before stays whole.
TEST(Files, InitOnAFullDiskKeepsTheOldConfiguration) {
  Session s;
  s.config(demo::token);
  const std::string path = s.home.path() + "/.korq/korq.toml";
  const std::string before = readFile(path);
  // A file size limit is a full disk that needs no root and no preloaded library: writes
  // past it fail with EFBIG (SIGXFSZ ignored, as korq inherits it).
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old);
  rlimit was{};
  ::getrlimit(RLIMIT_FSIZE, &was);
  rlimit small = was;
  small.rlim_cur = 100;
  ::setrlimit(RLIMIT_FSIZE, &small);
  ProcessResult r = s.run({"-init", "-force"});
  ::setrlimit(RLIMIT_FSIZE, &was);
  ::sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("write " + path + ": File too large"), std::string::npos) << r.out;
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(s.home.path() + "/.korq"), {}), 1);
}

// A query file beyond the query limit, endless ones included, is refused before anything is
// sent; korq's memory stays small.
TEST(Files, OversizedQueryFilesAreRefusedUnsent) {
  Session s;
  s.config(demo::token);
  writeFile(s.work.file("big.krql"), std::string((1 << 20) + 1, 'x'));
  for (std::string file : {"/dev/zero", "big.krql"}) {
    s.svc.clearRequests();
    ProcessResult r = s.run({"-source", file});
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_NE(r.out.find(file + " is larger than the query limit of 1 MiB: not sent"),
              std::string::npos)
        << r.out;
    for (const auto& req : s.svc.requests()) EXPECT_NE(req.path, "/v1/query") << file;
  }
}

// A full disk under ~/.korq (a small tmpfs; needs root to mount, skipped otherwise): a save of
// the history that fails says so in red, and the old history stays whole.
TEST(Files, HistoryNotSavedOnAFullDiskIsSaid) {
  Session s;
  const std::string dir = s.home.path() + "/.korq";
  if (::geteuid() != 0 || ::mount("korq-test", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  struct Unmount {
    std::string dir;
    ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
  } unmount{dir};
  s.config(demo::token, "log = \"/dev/null\"\n");
  writeFile(dir + "/korq_history", "old1\nold2");
  // The rest of the disk taken, but for a few bytes.
  {
    std::string block(4096, 'f');
    int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  ProcessResult r = s.run({}, "json\n" + std::string(8192, 'q') + "\n");
  EXPECT_NE(
      r.out.find("history not saved: write " + dir + "/korq_history: No space left on device"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(readFile(dir + "/korq_history"), "old1\nold2");
}

// The token from a command or the environment: korq runs with it, and it shows nowhere. A
// failing command ends start-up like a rejected token, naming the workspace.
TEST(Files, TokenFromACommandOrTheEnvironment) {
  Session s;
  writeFile(s.work.file("tok"), std::string(demo::token) + "\n");
  const std::string ws = std::string("[[workspace]]\nworkspace = \"") + demo::workspace +
                         "\"\ndesc = \"demo\"\nhttps = false\nhost = \"" + s.svc.baseHost() +
                         "\"\n";
  const std::string cfg = s.home.path() + "/.korq/korq.toml";
  struct Case {
    std::string lines;  // of the workspace, after ws
    std::string env;    // KORQ_TOKEN
    int status;
    std::string shown;  // a part of the output
  } cases[] = {
      {"token_cmd = \"cat tok\"\ntoken = \"wrong\"\n", "wrong", 0, "3 rows, cost"},
      {"token = \"wrong\"\n", demo::token, 0, "3 rows, cost"},
      {"token_cmd = \"echo locked >&2; exit 2\"\n", "", 255,
       "workspace \"demo\": token_cmd failed with status 2: locked"},
      {"token_cmd = \"true\"\n", demo::token, 255,
       "workspace \"demo\": token_cmd printed no token"},
  };
  for (const auto& c : cases) {
    writeFile(cfg, ws + c.lines);
    ::chmod(cfg.c_str(), 0600);
    auto env = s.env();
    env["KORQ_TOKEN"] = c.env;
    ProcessResult r = runProcess(kKorq, {"-run", "show_measurement()"}, env, s.work.path());
    EXPECT_EQ(r.status, c.status) << c.lines << r.out;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(std::string(demo::token)), std::string::npos) << r.out;
    EXPECT_EQ(s.logText().find(std::string(demo::token)), std::string::npos);
  }
}

// A configuration that holds a token and that others can read: one yellow warning, and korq
// runs on. One without a token, or with mode 0600, says nothing.
TEST(Files, ConfigurationReadableByOthersIsWarnedOf) {
  Session s;
  const std::string cfg = s.home.path() + "/.korq/korq.toml";
  const std::string warning =
      "~/.korq/korq.toml is readable by others (0644); it holds tokens: chmod 600 it";
  s.config(demo::token);
  for (unsigned mode : {0644u, 0600u}) {
    ::chmod(cfg.c_str(), mode);
    ProcessResult r = s.run({"-run", "show_measurement()"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find(warning) != std::string::npos, mode == 0644u) << r.out;
  }
  ::chmod(cfg.c_str(), 0644);
  ProcessResult quiet = s.run({"-quiet", "-run", "show_measurement()"});
  EXPECT_NE(quiet.err.find(warning), std::string::npos) << quiet.err;
  writeFile(s.work.file("tok"), std::string(demo::token) + "\n");
  writeFile(cfg, std::string("[[workspace]]\nworkspace = \"") + demo::workspace +
                     "\"\ntoken = \"\"\ntoken_cmd = \"cat tok\"\nhttps = false\nhost = \"" +
                     s.svc.baseHost() + "\"\n");
  ::chmod(cfg.c_str(), 0644);
  ProcessResult none = s.run({"-run", "show_measurement()"});
  EXPECT_EQ(none.out.find("readable by others"), std::string::npos) << none.out;
}

}  // namespace
}  // namespace korq::testing
