#include "config/config.h"

#include <gtest/gtest.h>

#include "build_info.h"
#include "tests/support/default_config.h"

namespace korq {
namespace {

const std::string kHost = build::defaultServiceHost;

TEST(InitText, DefaultsGiveTheSixteenLines) {
  EXPECT_EQ(encodeConfigText(defaultConfig()), testing::defaultConfigText());
}

TEST(InitText, EscapesOnlyTheFiveCharactersAndLeavesOutEmptyKeys) {
  Config cfg;
  cfg.logFile = "C:\\logs\\\"k\"\t\r\n";
  cfg.apiOptions.maxDuration.clear();
  cfg.apiOptions.disableMultipleField = true;
  cfg.workspaces.push_back(Workspace::blank());
  std::string text = encodeConfigText(cfg);
  EXPECT_NE(text.find("log = \"C:\\\\logs\\\\\\\"k\\\"\\t\\r\\n\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("max_duration"), std::string::npos);
  EXPECT_NE(text.find("  disable_multiple_field = true\n"), std::string::npos);
  EXPECT_NE(text.find("\n[[workspace]]\n  workspace = \"\"\n  token = \"\"\n  desc = \"\"\n"
                      "  https = false\n  host = \"\"\n"),
            std::string::npos);
  // What -init writes reads back to the same records.
  Config back;
  ASSERT_TRUE(decodeConfig(text, back).ok());
  EXPECT_EQ(back.logFile, cfg.logFile);
  EXPECT_EQ(back.workspaces.size(), 2u);
}

struct WsView {
  std::string wsid, token, desc;
  bool https;
  std::string host;
  bool operator==(const WsView&) const = default;
};
std::vector<WsView> view(const Config& cfg) {
  std::vector<WsView> out;
  for (const auto& w : cfg.workspaces) out.push_back({w.wsid, w.token, w.desc, w.https, w.host});
  return out;
}
void PrintTo(const WsView& w, std::ostream* os) {
  *os << "{" << w.wsid << "," << w.token << "," << w.desc << "," << w.https << "," << w.host << "}";
}

TEST(DecodeConfig, WorkspaceListRules) {
  const WsView def{"required", "required",
                   "\xE6\x88\x91\xE7\x9A\x84\xE5\xB7\xA5\xE4\xBD\x9C\xE7\xA9\xBA\xE9\x97\xB4", true,
                   kHost};
  struct Case {
    const char* name;
    const char* toml;
    std::vector<WsView> want;
  } cases[] = {
      {"absent keeps the default", "timeout = \"5s\"\n", {def}},
      {"one entry merges onto the default",
       "[[workspace]]\nworkspace = \"w1\"\ntoken = \"t1\"\ndesc = \"prod\"\n",
       {{"w1", "t1", "prod", true, kHost}}},
      {"two entries replace, absent keys empty",
       "[[workspace]]\nworkspace = \"a\"\ntoken = \"ta\"\ndesc = \"A\"\nhttps = true\nhost = "
       "\"h:1\"\n"
       "[[workspace]]\nworkspace = \"b\"\ntoken = \"tb\"\ndesc = \"B\"\n",
       {{"a", "ta", "A", true, "h:1"}, {"b", "tb", "B", false, ""}}},
      {"empty array empties", "workspace = []\n", {}},
      {"keys in other case",
       "[[WorkSpace]]\nWORKSPACE = \"w\"\nToken = \"t\"\n",
       {{"w", "t", def.desc, true, kHost}}},
  };
  for (const auto& c : cases) {
    Config cfg;
    auto decoded = decodeConfig(c.toml, cfg);
    ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error();
    EXPECT_EQ(view(cfg), c.want) << c.name;
  }
}

TEST(DecodeConfig, PlainKeysAndOptions) {
  Config cfg;
  auto decoded = decodeConfig(
      "TIMEOUT = \"1m\"\nmax_history = -3\nLog = \"\"\nlog_level = \"debug\"\nunknown = 1\n"
      "[api_options]\nmax_point = 5\nDISABLE_MULTIPLE_FIELD = true\nquery = \"M::cpu\"\n"
      "[extra]\nx = 1\n",
      cfg);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(cfg.timeout, std::chrono::minutes(1));
  EXPECT_EQ(cfg.maxHistory, -3);
  EXPECT_EQ(cfg.logFile, "");
  EXPECT_EQ(cfg.logLevel, "debug");
  EXPECT_EQ(cfg.apiOptions.maxDuration, "168h");  // absent: default kept
  EXPECT_EQ(cfg.apiOptions.maxPoint, 5);
  EXPECT_TRUE(cfg.apiOptions.disableMultipleField);

  // The exact key wins over one in another case.
  Config both;
  ASSERT_TRUE(decodeConfig("Timeout = \"1s\"\ntimeout = \"2s\"\n", both).ok());
  EXPECT_EQ(both.timeout, std::chrono::seconds(2));
}

// The view results start in, the pager and the history suggestion: read, never written by -init.
TEST(DecodeConfig, OutputAndPager) {
  struct Case {
    std::string toml;
    std::string output, pager;  // output empty: the decode fails
    std::string fault;
    bool historySuggest = true;
  } cases[] = {
      {"", "pretty", "", ""},
      {"output = \"table\"\npager = \"less -S\"\n", "table", "less -S", ""},
      {"History_Suggest = false\n", "pretty", "", "", false},
      {"history_suggest = \"no\"\n", "", "", "(last key \"history_suggest\"): incompatible types"},
      {"Output = \"NDJSON\"\n", "ndjson", "", ""},
      {"output = \"csv\"\n", "csv", "", ""},
      {"output = \"play\"\n", "", "",
       "output \"play\" is not one of pretty, table, json, csv, tsv or ndjson"},
      {"output = \"\\u001b\"\n", "", "",
       "output \"\\x1b\" is not one of pretty, table, json, csv, tsv or ndjson"},
      {"output = 1\n", "", "", "line 1 (last key \"output\"): incompatible types"},
      {"pager = false\n", "", "", "line 1 (last key \"pager\"): incompatible types"},
  };
  for (const Case& c : cases) {
    Config cfg;
    auto decoded = decodeConfig(c.toml, cfg);
    if (c.output.empty()) {
      ASSERT_FALSE(decoded.ok()) << c.toml;
      EXPECT_NE(decoded.error().find(c.fault), std::string::npos) << decoded.error();
      EXPECT_EQ(cfg.output, "pretty");
      continue;
    }
    ASSERT_TRUE(decoded.ok()) << c.toml << decoded.error();
    EXPECT_EQ(cfg.output, c.output) << c.toml;
    EXPECT_EQ(cfg.pager, c.pager) << c.toml;
    EXPECT_EQ(cfg.historySuggest, c.historySuggest) << c.toml;
    EXPECT_EQ(encodeConfigText(cfg), testing::defaultConfigText()) << c.toml;
  }
}

TEST(DecodeConfig, FailuresGiveTheTextAndChangeNothing) {
  struct Case {
    const char* toml;
    const char* want;  // a part of the failure text
  } cases[] = {
      {"timeout = 30\n",
       "toml: line 1 (last key \"timeout\"): incompatible types: TOML value has type integer; "
       "destination has type string"},
      {"max_history = \"100\"\n", "line 1 (last key \"max_history\")"},
      {"\n[api_options]\nmax_point = 1.5\n", "line 3 (last key \"max_point\")"},
      // No record keeps "query", but its value must still be a text.
      {"[api_options]\nquery = 1\n",
       "line 2 (last key \"query\"): incompatible types: TOML value has type integer; "
       "destination has type string"},
      {"api_options = 3\n", "destination has type table"},
      {"[[workspace]]\nhttps = \"yes\"\n", "line 2 (last key \"https\")"},
      {"[workspace]\nhost = \"x\"\n", "destination has type array of tables"},
      {"workspace = [1, 2]\n", "destination has type table"},
      {"timeout = \"30s\n", "toml: line 1, column"},
      {"= 3\n", "toml: line 1, column 1"},
  };
  for (const auto& c : cases) {
    Config cfg;
    auto decoded = decodeConfig(c.toml, cfg);
    ASSERT_FALSE(decoded.ok()) << c.toml;
    EXPECT_NE(decoded.error().find(c.want), std::string::npos) << decoded.error();
    EXPECT_EQ(cfg.timeout, std::chrono::seconds(30));
    EXPECT_EQ(cfg.workspaces.size(), 1u);
  }
}

// Any file either loads or fails with a message: the parser's recursion on dotted keys and
// nested tables cannot exhaust the stack.
TEST(DecodeConfig, HostileFilesFailWithAMessage) {
  auto parts = [](int n) {
    std::string key = "a";
    for (int i = 1; i < n; ++i) key += ".a";
    return key;
  };
  std::string nested = "x = ";
  for (int i = 0; i < 300; ++i) nested += "{" + parts(60) + " = ";
  nested += "1" + std::string(300, '}') + "\n";
  std::string spaced = "a" + std::string(70, ' ') + ". \"b\"";
  for (int i = 0; i < 70; ++i) spaced += " . 'q'";
  struct Case {
    std::string name, toml, want;  // want: the start of the failure text
  } cases[] = {
      {"key of 50,000 parts", parts(50000) + " = 1\n",
       "toml: line 1, column 128: a key or table name of more than 64 parts"},
      {"table of 50,000 parts", "timeout = \"1s\"\n[" + parts(50000) + "]\n",
       "toml: line 2, column 129: a key or table name of more than 64 parts"},
      {"spaced and quoted parts", spaced + " = 1\n", "toml: line 1, column"},
      {"inline tables nested beyond the library's bound", nested, "toml: line 1, column"},
      {"larger than 1 MiB", "# " + std::string(kMaxConfigBytes, 'c') + "\n",
       "toml: the configuration is larger than 1 MiB"},
      {"not ASCII outside strings", "timeout = \"1s\"\n\xef\xbb\xbb = 1\n",
       "toml: line 2, column 1: a character other than ASCII outside a string or a comment"},
      {"a no-break space between tokens", "timeout\xc2\xa0= \"1s\"\n", "toml: line 1, column 8"},
  };
  for (const auto& c : cases) {
    Config cfg;
    auto decoded = decodeConfig(c.toml, cfg);
    ASSERT_FALSE(decoded.ok()) << c.name;
    EXPECT_EQ(decoded.error().rfind(c.want, 0), 0u) << c.name << ": " << decoded.error();
    EXPECT_EQ(cfg.timeout, std::chrono::seconds(30));
  }

  // Within the bounds: dots and non-ASCII in strings and comments, 64 parts, 200 levels.
  std::string deep = "x = ";
  for (int i = 0; i < 200; ++i) deep += "{" + parts(60) + " = ";
  deep += "1" + std::string(200, '}') + "\n";
  const std::string fine[] = {
      "timeout = \"1.5s\" # é.é.é\n[[workspace]]\ndesc = \"é.\\\".'.\"\nhost = 'h.h.h'\n",
      "log = \"\"\"\n" + parts(100) + "\n\"\"\"\"\nlog_level = '''a.b''''\n",
      "k." + parts(63) + " = 1\n[t." + parts(63) + "]\n" + parts(64) + " = 2.5\n",
      deep,
  };
  for (const auto& toml : fine) {
    Config cfg;
    auto decoded = decodeConfig(toml, cfg);
    EXPECT_TRUE(decoded.ok()) << toml.substr(0, 80) << ": " << decoded.error();
  }
}

// Hosts, workspace ids and tokens with a control character are refused at load, naming the
// workspace and the key; the token's value is never shown.
TEST(DecodeConfig, ControlCharactersInWireFieldsAreRefused) {
  struct Case {
    std::string toml, want;
  } cases[] = {
      {"[[workspace]]\nhost = \"127.0.0.1:18481\\u0000.evil\"\n",
       "workspace 1: host holds a control character (\"127.0.0.1:18481\\x00.evil\"): not used"},
      {"[[workspace]]\n[[workspace]]\nhost = \"u:pw@h\\u001b]0;t\\u0007\"\n",
       "workspace 2: host holds a control character (\"u:***@h\\x1b]0;t\\a\"): not used"},
      {"[[workspace]]\nworkspace = \"w\\u0085\"\n",
       "workspace 1: workspace holds a control character (\"w\\u0085\"): not used"},
      {"[[workspace]]\ntoken = \"secret\\r\\n\"\n",
       "workspace 1: token holds a control character: not used"},
  };
  for (const auto& c : cases) {
    Config cfg;
    auto decoded = decodeConfig(c.toml, cfg);
    ASSERT_FALSE(decoded.ok()) << c.toml;
    EXPECT_EQ(decoded.error(), c.want);
    EXPECT_EQ(cfg.workspaces[0].host, Workspace().host);
  }
  // Other texts keep theirs (a description is shown escaped wherever it is shown).
  Config cfg;
  EXPECT_TRUE(decodeConfig("[[workspace]]\ndesc = \"d\\u001b\"\nhost = \"h é\"\n", cfg).ok());
}

// The token's sources, first that applies: token_cmd, KORQ_TOKEN for the first workspace,
// the file. A failing command names the workspace and shows its standard error.
TEST(ResolveToken, CommandThenEnvironmentThenFile) {
  struct Case {
    std::string cmd;
    const char* env;
    std::size_t index;
    std::string want;  // the token, or the failure text
  } cases[] = {
      {"echo tok_cmd; echo second", "tok_env", 0, "tok_cmd"},
      {"printf 'tok_crlf\\r\\n'", nullptr, 0, "tok_crlf"},
      {"", "tok_env", 0, "tok_env"},
      {"", "tok_env", 1, "tok_file"},
      {"", "", 0, "tok_file"},
      {"echo 'no such entry' >&2; exit 3", nullptr, 0,
       "workspace \"d\\x1b\": token_cmd failed with status 3: no such entry"},
      {"printf '\\033[2Jfail\\n' >&2; exit 1", nullptr, 0,
       "workspace \"d\\x1b\": token_cmd failed with status 1: \\x1b[2Jfail"},
      {"true", nullptr, 0, "workspace \"d\\x1b\": token_cmd printed no token"},
      {"printf 'a\\033b'", nullptr, 0,
       "workspace \"d\\x1b\": token_cmd printed a token with a control character"},
      {"", "a\x1b", 0, "workspace \"d\\x1b\": KORQ_TOKEN holds a control character"},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.workspaces.assign(2, Workspace());
    for (auto& w : cfg.workspaces) {
      w.token = "tok_file";
      w.desc = "d\x1b";
      w.tokenCmd = c.cmd;
    }
    Status s = resolveToken(cfg, c.index, c.env);
    EXPECT_EQ(s ? cfg.workspaces[c.index].token : s.error(), c.want) << c.cmd;
    if (!s) {
      EXPECT_EQ(cfg.workspaces[c.index].token, "tok_file");
    }
  }
  Config cfg;
  ASSERT_TRUE(decodeConfig("[[workspace]]\nTOKEN_CMD = \"echo t\"\n", cfg).ok());
  EXPECT_EQ(cfg.workspaces[0].tokenCmd, "echo t");
  EXPECT_EQ(encodeConfigText(cfg).find("token_cmd"), std::string::npos);
}

TEST(MaskedURL, HidesOnlyThePassword) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://user:PW@127.0.0.1:18493", "http://user:***@127.0.0.1:18493"},
      {"https://user:p@ss:w@h/x@y", "https://user:***@h/x@y"},
      {"http://user@h:1", "http://user@h:1"},
      {"http://h:1/a:b@c", "http://h:1/a:b@c"},
      {"u:pw@h", "u:***@h"},
      {"https://", "https://"},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(maskedURL(url), want) << url;
}

TEST(DeriveBaseURLs, SchemeAndHostUnchanged) {
  Config cfg;
  ASSERT_TRUE(
      decodeConfig("[[workspace]]\nhost = \" a:8 \"\n[[workspace]]\nhttps = true\n"
                   "[[workspace]]\n",
                   cfg)
          .ok());
  deriveBaseURLs(cfg);
  EXPECT_EQ(cfg.workspaces[0].baseURL, "http:// a:8 ");
  EXPECT_EQ(cfg.workspaces[1].baseURL, "https://");
  EXPECT_EQ(cfg.workspaces[2].baseURL, "http://");
  EXPECT_EQ(cfg.curWS(), nullptr);
  cfg.selectWorkspace(1);
  Config copy = cfg;
  EXPECT_EQ(copy.curWS(), &copy.workspaces[1]);
}

}  // namespace
}  // namespace korq
