/*
 * Checks the logging library mostly by comparing the lines it writes. The fixture clears the
 * library's process-wide state around each test and fixes the clock and time zone, so line times
 * are known in advance. Tests of levels, forms and layouts use memoryLogger, whose root stays
 * outside that shared state and writes to a string; the others make real roots with files in a
 * temporary folder and capture standard output or error. Caller positions are worked out from
 * __LINE__, so the log calls after such a line must stay on consecutive lines.
 */
#include "logger/logger.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "logger/test_support.h"
#include "util/error.h"

namespace {
// Counts how often a value is turned into text, to show that filtered calls format nothing.
struct Counted {};
// Reset by the test that uses it, as it is shared by the whole process.
std::atomic<int> formatCount{0};
}  // namespace

// Must stand before the first log call that takes a Counted, since that call instantiates it. The
// base class supplies the parsing of the format spec; only the counting output is new.
template <>
struct fmt::formatter<Counted> : fmt::formatter<std::string_view> {
  auto format(const Counted&, fmt::format_context& ctx) const {
    ++formatCount;
    return fmt::format_to(ctx.out(), "counted");
  }
};

namespace korq::log {
namespace {

using test::ScopedEnv;
using test::TempDir;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The instant set in SetUp as a line shows it; the offset is written as Z because the fixture sets
// TZ to UTC0.
constexpr std::string_view kTime = "2021-04-25T10:28:14.123Z";
// With both of the last two flags newRootLogger does not rotate, while kFileFlags, without
// flagAlsoStdout, does.
constexpr int kStdoutFlags =
    flagConsoleLayout | flagShortCaller | flagAlsoStdout | flagRotatingFile;        // 39
constexpr int kFileFlags = flagConsoleLayout | flagShortCaller | flagRotatingFile;  // 35

// Appends to a string it shares with the test, which can still read the output after the sink has
// moved into a root. It needs no lock of its own, as RootLogger calls its sinks under one.
class MemorySink : public Sink {
 public:
  explicit MemorySink(std::shared_ptr<std::string> out) : out_(std::move(out)) {}
  Status write(std::string_view line) override {
    *out_ += line;
    return {};
  }
  Status sync() override { return {}; }
  std::string describe() const override { return "memory"; }

 private:
  std::shared_ptr<std::string> out_;
};

// A file that cannot be opened reads as an empty string, so tests that care whether it exists ask
// the file system.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A closing newline adds no empty last element, so the size is the number of lines written; empty
// text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

// A console line without its caller field: time, level, name, message[, pairs].
std::string withoutCaller(const std::string& line) {
  // Splits at tabs only, so a newline at the end stays in the last field. The caller is field 3,
  // counted from 0; a line with fewer than five fields comes back unchanged.
  std::vector<std::string> f;
  std::stringstream ss(line);
  for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
  if (f.size() < 5) return line;
  f.erase(f.begin() + 3);
  std::string out;
  for (const auto& x : f) out += (out.empty() ? "" : "\t") + x;
  return out;
}

// The caller as flagShortCaller shows it: the last folder, the file name and the line.
std::string here(unsigned line) { return fmt::format("logger/logger_test.cpp:{}", line); }

class LoggerTest : public ::testing::Test {
 protected:
  // The reset must come first, because it also clears the clock.
  void SetUp() override {
    testing::resetForTest();
    testing::setClock([] { return test::utc(2021, 4, 25, 10, 28, 14, 123); });
  }
  // Drops the roots while the temporary folder still exists, and puts back the rotation settings a
  // test may have changed.
  void TearDown() override { testing::resetForTest(); }

  // A logger over a root that writes into `out`.
  Logger memoryLogger(int flags, std::string_view level = "debug", std::string_view name = "t") {
    // Turns the flags into a layout as optionsFor does, but leaves levelText and flags at their
    // defaults, so a dump of this root would not show them.
    RootOptions o;
    o.minLevel = parseLevel(level);
    o.layout = Layout{(flags & flagConsoleLayout) != 0, (flags & flagShortCaller) != 0,
                      (flags & flagColouredLevels) != 0};
    // Set by hand, because this root does not go through optionsFor, where the library clock is
    // picked up.
    o.clock = [] { return test::utc(2021, 4, 25, 10, 28, 14, 123); };
    std::vector<std::unique_ptr<Sink>> sinks;
    sinks.push_back(std::make_unique<MemorySink>(out));
    return Logger(
        getSugarLogger(std::make_shared<const RootLogger>(std::move(o), std::move(sinks)), name));
  }

  // Constructed before SetUp and restored after TearDown, so it covers everything a test logs.
  ScopedEnv tz{"TZ", "UTC0"};
  std::shared_ptr<std::string> out = std::make_shared<std::string>();
  TempDir dir;
};

// The position must be that of the user's call, also through named and with, and not one inside
// the library.
TEST_F(LoggerTest, CallerIsTheCallingLine) {
  auto log = memoryLogger(flagConsoleLayout);
  // The line of the info call below; the next three calls are expected at line + 1 to line + 3.
  const unsigned line = __LINE__ + 1;
  log.info("plain");
  log.infof("formatted %d", 1);
  log.infow("pairs", "k", 1);
  log.named("sub").with("a", 2).info("derived");
  const std::string file = __FILE__;
  EXPECT_EQ(*out, fmt::format("{0}\tINFO\tt\t{1}:{2}\tplain\n"
                              "{0}\tINFO\tt\t{1}:{3}\tformatted 1\n"
                              "{0}\tINFO\tt\t{1}:{4}\tpairs\t{{\"k\":1}}\n"
                              "{0}\tINFO\tt.sub\t{1}:{5}\tderived\t{{\"a\":2}}\n",
                              kTime, file, line, line + 1, line + 2, line + 3));

  // Both loggers append to the same string, so the first one's output has to go.
  out->clear();
  auto shortLog = memoryLogger(flagShortCaller);
  const unsigned shortLine = __LINE__ + 1;
  // An error object passed as a value is logged as its message.
  shortLog.error(korq::Error("gone"));
  EXPECT_EQ(*out, fmt::format(R"({{"LEV":"ERROR","TS":"{}","MOD":"t","POS":"{}","MSG":"gone"}})"
                              "\n",
                              kTime, here(shortLine)));
}

// Each case logs one debug, one info and one warn line, so the count shows the threshold: 3 for
// debug, 2 for info, 1 for warn and 0 for error. The three spellings of info show that letter case
// does not matter.
TEST_F(LoggerTest, LevelTextDecidesWhetherDebugLinesAreWritten) {
  const std::pair<std::string_view, size_t> cases[] = {
      {"INFO", 2}, {"info", 2}, {"Info", 2}, {"DEBUG", 3}, {"warn", 1}, {"error", 0}, {"", 2},
  };
  for (const auto& [level, want] : cases) {
    out->clear();
    auto log = memoryLogger(flagConsoleLayout, level);
    log.debug("d");
    log.info("i");
    log.warn("w");
    EXPECT_EQ(lines(*out).size(), want) << '"' << level << '"';
  }

  auto info = memoryLogger(flagConsoleLayout, "info");
  formatCount = 0;
  // The ValueLoc for this argument is built before the level is checked, so a count of 0 also
  // shows that makeArg does not format the value. The other two calls return before makeArg is
  // reached.
  info.debug(Counted{});
  info.debugf("%v", Counted{});
  info.debugw("m", "k", Counted{});
  EXPECT_EQ(formatCount, 0);
  info.infof("%v", Counted{});
  // Exactly one, so a written value is formatted once and not a second time for measuring.
  EXPECT_EQ(formatCount, 1);
}

TEST_F(LoggerTest, FormsNamedAndWithInBothLayouts) {
  // The same calls run in both layouts: console lines carry the pairs as a JSON object in a last
  // tab-separated field, JSON lines carry them as further members after MSG.
  for (int flags : {flagConsoleLayout | flagShortCaller, flagShortCaller}) {
    out->clear();
    auto log = memoryLogger(flags);
    auto sub = log.named("sub").with("req", 7, "who", "me");
    const unsigned line = __LINE__ + 1;
    // Only 1 and 2 are two non-texts side by side, so they alone get a space: n=1 2!
    log.debug("n=", 1, 2, "!");
    log.warnf("%s took %.2f s [%v]", "query", 1.5, false);
    // The body is a string that looks like JSON; it must come out quoted and escaped, not as a
    // nested object.
    log.errorw("failed", "code", 500, "body", "{\"a\":1}");
    // The context set by with comes before the pairs of the call: req, who, rows.
    sub.named("deeper").infow("done", "rows", 3);
    // Deriving sub must leave log without the added name and pairs.
    log.info("unchanged");
    const std::vector<std::string> want =
        flags & flagConsoleLayout
            ? std::vector<std::string>{
                  fmt::format("{}\tDEBUG\tt\t{}\tn=1 2!", kTime, here(line)),
                  fmt::format("{}\tWARN\tt\t{}\tquery took 1.50 s [false]", kTime, here(line + 1)),
                  fmt::format("{}\tERROR\tt\t{}\tfailed\t{{\"code\":500,\"body\":\"{{\\\"a\\\":1}}\"}}", kTime,
                              here(line + 2)),
                  fmt::format("{}\tINFO\tt.sub.deeper\t{}\tdone\t{{\"req\":7,\"who\":\"me\",\"rows\":3}}", kTime,
                              here(line + 3)),
                  fmt::format("{}\tINFO\tt\t{}\tunchanged", kTime, here(line + 4)),
              }
            : std::vector<std::string>{
                  fmt::format(R"({{"LEV":"DEBUG","TS":"{}","MOD":"t","POS":"{}","MSG":"n=1 2!"}})", kTime, here(line)),
                  fmt::format(R"({{"LEV":"WARN","TS":"{}","MOD":"t","POS":"{}","MSG":"query took 1.50 s [false]"}})",
                              kTime, here(line + 1)),
                  fmt::format(
                      R"({{"LEV":"ERROR","TS":"{}","MOD":"t","POS":"{}","MSG":"failed","code":500,"body":"{{\"a\":1}}"}})",
                      kTime, here(line + 2)),
                  fmt::format(
                      R"({{"LEV":"INFO","TS":"{}","MOD":"t.sub.deeper","POS":"{}","MSG":"done","req":7,"who":"me","rows":3}})",
                      kTime, here(line + 3)),
                  fmt::format(R"({{"LEV":"INFO","TS":"{}","MOD":"t","POS":"{}","MSG":"unchanged"}})", kTime,
                              here(line + 4)),
              };
    EXPECT_EQ(lines(*out), want);
  }
}

TEST_F(LoggerTest, DPanicReturnsAndPanicThrowsAfterWriting) {
  auto log = memoryLogger(flagConsoleLayout | flagShortCaller);
  // Unlike the panic calls below, this one returns, and the test goes on.
  log.dpanic("odd");
  try {
    log.panicf("bad %d", 3);
    FAIL() << "panicf returned";
  } catch (const korq::Error& e) {
    EXPECT_STREQ(e.what(), "bad 3");
  }
  EXPECT_THROW(log.panicw("with pairs", "k", 1), korq::Error);
  // Three lines although two of the calls threw: each line is written before the throw.
  const auto got = lines(*out);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(withoutCaller(got[0]), fmt::format("{}\tDPANIC\tt\todd", kTime));
  EXPECT_EQ(withoutCaller(got[1]), fmt::format("{}\tPANIC\tt\tbad 3", kTime));
  EXPECT_EQ(withoutCaller(got[2]), fmt::format("{}\tPANIC\tt\twith pairs\t{{\"k\":1}}", kTime));
  // With no root there is nowhere to write, yet the caller can still rely on panic not returning.
  EXPECT_THROW(Logger().panic("unbound"), korq::Error);
}

TEST_F(LoggerTest, FatalWritesTheLineThenExitsWithOne) {
  const std::string path = dir / "korq.log";
  // The block runs in a child process, so the global root exists only there; the file it wrote
  // remains for the parent to read.
  EXPECT_EXIT(
      {
        setGlobalRootLogger(path, "info", kFileFlags);
        defaultSLogger("korqcli").fatalf("cannot go on: %s", "reason");
      },
      ::testing::ExitedWithCode(1), "");
  const auto got = lines(readFile(path));
  // Just the fatal line: without flagReservedLogger, slogger adds no message about the new name.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(withoutCaller(got[0]), fmt::format("{}\tFATAL\tkorqcli\tcannot go on: reason", kTime));
}

TEST_F(LoggerTest, BeforeAnyRootLoggersWriteToStdout) {
  EXPECT_FALSE(hasRootLogger());
  ::testing::internal::CaptureStdout();
  auto a = slogger("x");
  auto b = slogger("x");
  auto main = defaultSLogger("main");
  const unsigned line = __LINE__ + 1;
  main.debugw("started", "args", 2);
  const std::string got = ::testing::internal::GetCapturedStdout();
  // Loggers of the standard-output root are not registered, so the same name gives two objects.
  EXPECT_NE(a, b);
  EXPECT_EQ(a->root(), testing::stdoutRoot());
  // Made by the first slogger call with its built-in flags; the later calls reuse that root.
  EXPECT_EQ(testing::stdoutRoot()->options().flags, kStdoutFlags);
  EXPECT_EQ(got, fmt::format("{}\tDEBUG\tmain\t{}\tstarted\t{{\"args\":2}}\n", kTime, here(line)));
}

TEST_F(LoggerTest, GlobalRootRegistryAndReservedMessages) {
  ::testing::internal::CaptureStdout();
  // Taken before the global root exists, so before and main belong to the standard-output root and
  // stay with it afterwards.
  auto before = slogger("korqcli");
  auto main = defaultSLogger("main");
  const std::string path = dir / "korq.log";
  setGlobalRootLogger(path, "debug", flagConsoleLayout | flagShortCaller | flagReservedLogger);
  auto first = slogger("korqcli");
  auto second = slogger("korqcli");
  main.info("still on stdout");
  // Only warns: the new path is not opened and the new level and flags are ignored.
  setGlobalRootLogger(dir / "other.log", "info", flagConsoleLayout);
  const std::string stdoutText = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(first, second);
  EXPECT_NE(before, first);
  EXPECT_EQ(before->root(), testing::stdoutRoot());
  EXPECT_EQ(first->root(), testing::globalRoot());
  EXPECT_EQ(testing::globalRoot()->options().levelText, "debug");
  EXPECT_FALSE(std::filesystem::exists(dir / "other.log"));
  EXPECT_THAT(stdoutText, HasSubstr("\tINFO\tmain\t"));
  EXPECT_THAT(stdoutText, HasSubstr("\tstill on stdout\n"));

  const auto got = lines(readFile(path));
  // One line each for making the root, adding the name, reusing it and the refused second root.
  // The earlier lookups left nothing here, as they ran on the standard-output root.
  ASSERT_EQ(got.size(), 4u) << readFile(path);
  EXPECT_EQ(withoutCaller(got[0]),
            fmt::format("{}\tINFO\t__reserved__\troot logger init ok", kTime));
  EXPECT_EQ(withoutCaller(got[1]),
            fmt::format("{}\tDEBUG\t__reserved__\tadd new sloger `korqcli'", kTime));
  EXPECT_EQ(withoutCaller(got[2]),
            fmt::format("{}\tDEBUG\t__reserved__\treused exist sloger `korqcli'", kTime));
  // The dump shows the first root's settings, not those of the refused call, with the parsed level
  // beside the text it was given as.
  EXPECT_EQ(withoutCaller(got[3]),
            fmt::format("{}\tWARN\t__reserved__\tglobal root logger has been initialized "
                        "&log.RootLogger{{minLevel:\"DEBUG\", levelText:\"debug\", flags:19, "
                        "layout:log.Layout{{console:true, shortCaller:true, coloured:false}}, "
                        "sinks:[]string{{\"file:{}\"}}}}",
                        kTime, path));
}

TEST_F(LoggerTest, SecondGlobalRootWithoutReservedLoggerChangesNothing) {
  const std::string first = dir / "first.log";
  setGlobalRootLogger(first, "info", flagConsoleLayout);
  const auto root = testing::globalRoot();
  // flagReservedLogger has no effect here either, as the call returns before it looks at the
  // flags.
  setGlobalRootLogger(dir / "second.log", "debug", flagConsoleLayout | flagReservedLogger);
  EXPECT_EQ(testing::globalRoot(), root);
  EXPECT_EQ(testing::reservedLogger(), nullptr);
  // With no reserved logger there is nothing to warn through, so the second call leaves no trace
  // in the first file.
  EXPECT_EQ(readFile(first), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "second.log"));
}

TEST_F(LoggerTest, FileRootWritesFileAndStdoutAndRegistersOnce) {
  const std::string path = dir / "both.log";
  // Flags 39 with a path give two sinks, the plain file and standard output.
  auto root = newRootLogger(path, "debug", kStdoutFlags);
  ASSERT_TRUE(root) << root.error();
  ::testing::internal::CaptureStdout();
  Logger(getSugarLogger(*root, "b")).info("twice");
  const std::string stdoutText = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(withoutCaller(stdoutText), fmt::format("{}\tINFO\tb\ttwice\n", kTime));
  // The line is laid out once and the same bytes go to both sinks.
  EXPECT_EQ(readFile(path), stdoutText);

  // A second file root throws instead of returning a failed result, even for another path.
  EXPECT_THROW((void)newRootLogger(dir / "again.log", "debug", flagConsoleLayout), korq::Error);
}

TEST_F(LoggerTest, UnopenableFileFailsTheGlobalRoot) {
  try {
    // The folder "missing" does not exist, so opening fails at once; the failed result is turned
    // into a korq::Error.
    setGlobalRootLogger(dir / "missing/x.log", "info", flagConsoleLayout);
    FAIL() << "no failure";
  } catch (const korq::Error& e) {
    EXPECT_THAT(e.what(), MatchesRegex("open .*/missing/x.log: No such file or directory"));
  }
  // The failure must not leave a half-made global root behind.
  EXPECT_FALSE(hasRootLogger());
}

TEST_F(LoggerTest, RotatingRootWithoutPathUsesTheTemporaryFolder) {
  // The added slash checks that tempFolder strips it: the notice below shows the folder without
  // it, followed by a single /logger.log.
  ScopedEnv tmp("TMPDIR", (dir.path() + "/").c_str());
  ::testing::internal::CaptureStdout();
  auto root = newRotateRootLogger("", "Info", kFileFlags);
  const std::string notice = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(notice, fmt::format("default log file set to {}/logger.log\n", dir.path()));
  Logger log(getSugarLogger(root, "r"));
  log.debug("hidden");
  log.info("shown");
  const auto got = lines(readFile(dir / "logger.log"));
  // "Info" sets the threshold in mixed case too, so the debug line is filtered out.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(withoutCaller(got[0]), fmt::format("{}\tINFO\tr\tshown", kTime));
}

TEST_F(LoggerTest, RotatingRootReportsATooLongLineOnStderr) {
  // Must be set before the root is made, which copies the limit; TearDown puts back 32.
  rotateMaxSizeMB = 1;
  const std::string path = dir / "korq.log";
  Logger log(getSugarLogger(newRotateRootLogger(path, "debug", kFileFlags), "r"));
  ::testing::internal::CaptureStderr();
  // The message alone is exactly the limit of 1048576 bytes, so the time, level, name, caller and
  // newline push the line over it. The pattern below accepts 1048600 to 1048699, so it does not
  // depend on the exact length of those fields.
  log.info(std::string(1048576, 'x'));
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(
      report,
      MatchesRegex(
          std::string(kTime) +
          " write error: write length 10486[0-9][0-9] exceeds maximum file size 1048576\n"));
  // The refused line must leave the writer usable, and no part of it may be in the file: this is
  // the only line found.
  log.info("short");
  const auto got = lines(readFile(path));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(withoutCaller(got[0]), fmt::format("{}\tINFO\tr\tshort", kTime));
}

TEST_F(LoggerTest, ThreadsShareNamedLoggersAndLinesStayWhole) {
  // Without flagReservedLogger, as its messages would add to the lines counted below.
  setGlobalRootLogger(dir / "korq.log", "debug", flagConsoleLayout);
  constexpr int kThreads = 4, kLines = 200;
  // Sized beforehand, so each thread writes its own element and the vector does not move while
  // they run.
  std::vector<std::shared_ptr<const NamedLogger>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      got[t] = slogger("shared");
      Logger log(got[t]);
      for (int i = 0; i < kLines; ++i)
        log.infow("line", "thread", t, "i", i, "pad", std::string(100, 'p'));
    });
  }
  for (auto& th : threads) th.join();
  // The threads may race to register the name, but try_emplace keeps one object for them all.
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
  const auto written = lines(readFile(dir / "korq.log"));
  // 4 threads with 200 lines each make 800; a lost or split line would change the count.
  ASSERT_EQ(written.size(), static_cast<size_t>(kThreads * kLines));
  for (const auto& l : written) {
    // The pattern has to match the whole line, so text from two threads mixed into one line would
    // fail it.
    ASSERT_THAT(
        l, MatchesRegex(
               ".*\tINFO\tshared\t.*\tline\t\\{\"thread\":[0-9],\"i\":[0-9]+,\"pad\":\"p+\"\\}"));
  }
}

}  // namespace
}  // namespace korq::log
