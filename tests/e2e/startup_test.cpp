// Runs the built korq binary with a temporary HOME and working folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "build_info.h"
#include "tests/e2e/process.h"
#include "tests/support/default_config.h"

namespace korq::testing {
namespace {

const std::string kKorq = KORQ_BIN;

// Each test makes its own Env, so it starts with an empty home: no .korq folder exists until korq
// or the test itself creates one. The environment holds HOME and TERM and nothing about a server.
struct Env {
  TempDir home, work;
  ProcessResult run(const std::vector<std::string>& args, const std::string& input = "") {
    return runProcess(kKorq, args, {{"HOME", home.path()}, {"TERM", "xterm"}}, work.path(), input);
  }
  std::string cfgPath() const { return home.path() + "/.korq/korq.toml"; }
};

TEST(Startup, VersionPrintsTheBannerAndNothingElse) {
  Env env;
  // Both flags are given to show which one wins: the banner is printed and -init is ignored.
  auto r = env.run({"-version", "-init"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string head =
      "\n"
      "       Version: v1.0.0-9-g189d498\n"
      "        Commit: 189d498\n"
      "        Branch: master\n"
      " Build At(UTC): 2021-04-25 10:28:14\n";
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  // The toolchain's value depends on the compiler that built korq, so what is left after the fixed
  // head is checked by its 16-character label and its shape, not its full text.
  std::string rest = r.out.substr(head.size());
  EXPECT_EQ(rest.substr(0, 16), "     Toolchain: ");
  EXPECT_EQ(rest.substr(rest.size() - 2), "\n\n");
  // One line feed ends the Toolchain line and the other makes the blank line after it, so a count
  // of exactly two leaves no room for further output.
  EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 2);
  EXPECT_FALSE(std::filesystem::exists(env.home.path() + "/.korq"));  // init did not run
}

// -init writes the default file once (saying so on standard error), leaves an existing one
// alone (saying that too) unless -force; -quiet says nothing.
TEST(Startup, InitWritesTheDefaultFileOnceAndForceReplacesIt) {
  Env env;
  const std::string wrote =
      "wrote " + env.cfgPath() + " (mode 0600): fill in workspace, token and host\n";
  const std::string kept = env.cfgPath() + " exists; not replaced (use -force to replace it)\n";
  auto r = env.run({"-init"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, wrote);
  EXPECT_EQ(readFile(env.cfgPath()), defaultConfigText());
  struct stat st {};
  ASSERT_EQ(stat(env.cfgPath().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions to
  // compare.
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the file holds tokens

  // Text that differs from the default makes a wrongful rewrite visible in the runs below.
  writeFile(env.cfgPath(), "timeout = \"5s\"\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-init"}, {"-init", "-quiet"}}) {
    r = env.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // One argument is plain -init, which must say the file was kept; two means -quiet was added,
    // which must silence that notice.
    EXPECT_EQ(r.err, args.size() == 1 ? kept : "");
    EXPECT_EQ(readFile(env.cfgPath()), "timeout = \"5s\"\n");
  }

  // The double dash is accepted as well, and -force brings the default text back over the timeout
  // line written above.
  r = env.run({"--init", "-force"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, wrote);
  EXPECT_EQ(readFile(env.cfgPath()), defaultConfigText());
}

TEST(Startup, InitWithCfgWritesThereAndStillMakesTheHomeFolder) {
  Env env;
  auto r = env.run({"-init", "-cfg", "other.toml"});
  EXPECT_EQ(r.status, 0);
  // A relative -cfg path is resolved against the working folder, not the home folder.
  EXPECT_EQ(readFile(env.work.file("other.toml")), defaultConfigText());
  EXPECT_TRUE(std::filesystem::is_directory(env.home.path() + "/.korq"));
  EXPECT_FALSE(std::filesystem::exists(env.cfgPath()));

  // Missing parent folders of a -cfg path are not created: the run fails with status 1 and logs
  // the path on standard output.
  r = env.run({"-init", "-cfg=missing/dir/k.toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\tFATAL\tmain\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("missing/dir/k.toml"), std::string::npos) << r.out;
}

TEST(Startup, BadFlagsAndHelp) {
  Env env;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errHas;
  };
  // Wrong usage exits with 2 and a request for help with 0; in both cases the usage text goes to
  // standard error and standard output stays empty.
  const Case cases[] = {
      {{"-nope"}, 2, "flag provided but not defined: -nope\nUsage of korq:\n"},
      {{"-format", "xml"}, 2,
       "invalid value \"xml\" for flag -format: not pretty, table, json, csv, tsv or ndjson\n"
       "Usage of korq:\n"},
      {{"-format=play"}, 2, "invalid value \"play\" for flag -format"},
      {{"-version=maybe"}, 2, "invalid boolean value \"maybe\" for -version"},
      {{"-cfg"}, 2, "flag needs an argument: -cfg"},
      {{"-h"}, 0, "Usage of korq:\n"},
      {{"--help"}, 0, "Usage of korq:\n"},
  };
  for (const auto& c : cases) {
    auto r = env.run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  -source string\n    \trun KRQL file\n"), std::string::npos);
    EXPECT_NE(r.err.find("  -quiet bool\n"), std::string::npos);
    EXPECT_NE(r.err.find("  -format string\n"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
}

TEST(Startup, ConfigurationFaultsStopBeforeAnyNetworkUse) {
  Env env;
  std::filesystem::create_directories(env.home.path() + "/.korq");
  struct Case {
    std::string toml;
    int status;
    std::string outHas;
  };
  // An empty workspace list is not an error, so it exits with 0. The last case is a valid TOML
  // comment of 2 << 20 = 2,097,152 characters, twice the limit, so its size alone can make it
  // fail.
  const Case cases[] = {
      {"timeout = \"30s\"\n[[workspace\n", 1, "\tFATAL\tkorqcli\t"},
      {"timeout = 30\n", 1, "\tFATAL\tkorqcli\t"},
      {"workspace = []\n", 0, "No workspace available\n"},
      // 50,000 dotted parts used to overflow the parser's stack.
      {"a" +
           [] {
             // Together with the leading "a" this gives a key of 50,001 parts. The whole text is
             // about 100 KB, well under the 1 MiB limit, so the size check cannot be what rejects
             // it.
             std::string k;
             for (int i = 0; i < 50000; ++i) k += ".a";
             return k;
           }() +
           " = 1\n",
       1, "\tFATAL\tkorqcli\t"},
      {"# " + std::string(2 << 20, 'x') + "\n", 1, "toml: the configuration is larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    writeFile(env.cfgPath(), c.toml);
    auto r = env.run({});
    EXPECT_EQ(r.status, c.status) << c.toml;
    EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\x1b["), std::string::npos) << "no colour when not a terminal";
  }
  // The default file still exists here, left by the loop, yet a missing -cfg file must fail under
  // its own name.
  auto r = env.run({"-cfg", "nowhere.toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("nowhere.toml"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace korq::testing
