/*
 * Runs the flag parser over literal argument lists and compares the stored values, the exact
 * failure texts and the usage listing. parseInto() builds a fresh flag set over the caller's
 * Parsed, and each case brings a new Parsed, so no value carries over to the next case.
 */
#include "lib/flags/flags.h"

#include <gtest/gtest.h>

namespace korq::flags {
namespace {

// The initial values are what a case expects of a flag it does not give.
struct Parsed {
  std::string cfg, run;
  bool version = false, force = false;
};

// The flag set keeps pointers into *p but ends with this call, so callers see the outcome and the
// stored values, not the leftover arguments.
Result<FlagSet::Outcome> parseInto(const std::vector<std::string>& args, Parsed* p) {
  FlagSet fs("korq");
  fs.text("cfg", &p->cfg, "config path");
  fs.text("run", &p->run, "run query non-interactive");
  fs.boolean("version", &p->version, "show version info");
  fs.boolean("force", &p->force, "force mode");
  return fs.parse(args);
}

TEST(FlagSet, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    std::string cfg, run;
    bool version, force;
  };
  // The last three rows put -version behind a stopping point and expect it to stay false, which
  // shows that nothing after the stop is parsed.
  const Case cases[] = {
      {{}, "", "", false, false},
      {{"-cfg", "a.toml"}, "a.toml", "", false, false},
      {{"--cfg=a.toml"}, "a.toml", "", false, false},
      {{"-cfg="}, "", "", false, false},
      {{"-run", "-version"}, "", "-version", false, false},  // a text flag takes the next arg
      {{"-version", "--force"}, "", "", true, true},
      {{"-version=false", "-force=true"}, "", "", false, true},
      {{"-version=1", "-force=F"}, "", "", true, false},
      {{"-run=a=b"}, "", "a=b", false, false},
      // parsing stops at the first non-flag and after "--"
      {{"extra", "-version"}, "", "", false, false},
      {{"-force", "--", "-version"}, "", "", false, true},
      {{"-force", "-", "-version"}, "", "", false, true},
  };
  for (const auto& c : cases) {
    Parsed p;
    auto parsed = parseInto(c.args, &p);
    // An assertion that ends the test, because the next line reads the outcome, which a failed
    // parse does not have.
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(*parsed, FlagSet::Outcome::ok);
    EXPECT_EQ(p.cfg, c.cfg);
    EXPECT_EQ(p.run, c.run);
    EXPECT_EQ(p.version, c.version);
    EXPECT_EQ(p.force, c.force);
  }
}

TEST(FlagSet, Faults) {
  // Faults about a known or unknown name show it with one dash and without its value, so
  // "--nope=1" is reported as -nope; syntax faults quote the argument as typed.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-nope"}, "flag provided but not defined: -nope"},
      {{"--nope=1"}, "flag provided but not defined: -nope"},
      {{"-version=yes"}, "invalid boolean value \"yes\" for -version: parse error"},
      {{"-cfg"}, "flag needs an argument: -cfg"},
      {{"---cfg"}, "bad flag syntax: ---cfg"},
      {{"-=x"}, "bad flag syntax: -=x"},
  };
  for (const auto& [args, want] : cases) {
    Parsed p;
    auto parsed = parseInto(args, &p);
    EXPECT_FALSE(parsed) << args[0];
    EXPECT_EQ(parsed.error(), want);
  }
}

TEST(FlagSet, HelpRequests) {
  // parseInto() registers neither "h" nor "help", so these go through the failed lookup to the
  // help outcome.
  for (const char* a : {"-h", "--help", "-help"}) {
    Parsed p;
    auto parsed = parseInto({a}, &p);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, FlagSet::Outcome::help) << a;
  }
}

// Registered as run, version, cfg, so the expected order can come only from sorting.
TEST(FlagSet, UsageListsFlagsInNameOrder) {
  Parsed p;
  FlagSet fs("korq");
  fs.text("run", &p.run, "run query non-interactive");
  fs.boolean("version", &p.version, "show version info");
  fs.text("cfg", &p.cfg, "config path");
  EXPECT_EQ(fs.usage(),
            "Usage of korq:\n"
            "  -cfg string\n    \tconfig path\n"
            "  -run string\n    \trun query non-interactive\n"
            "  -version bool\n    \tshow version info\n");
}

}  // namespace
}  // namespace korq::flags
