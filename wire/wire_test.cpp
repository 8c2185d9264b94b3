#include "wire/wire.h"

#include <gtest/gtest.h>

#include "config/config.h"

namespace korq {
namespace {

TEST(Wire, QueryBodyByteForByte) {
  APIOption o;
  EXPECT_EQ(qreqBody("wksp_1", false, o, "M::cpu"),
            R"({"workspace_uuid":"wksp_1","echo_explain":false,"queries":[{"MaxDuration":"168h",)"
            R"("MaxPoint":1000,"Query":"M::cpu","DisableMultipleField":false}]})");
  o.MaxDuration.clear();
  o.DisableMultipleField = true;
  EXPECT_EQ(
      qreqBody("w", true, o, "M::cpu where a<3 & \"b\"\n"),
      R"({"workspace_uuid":"w","echo_explain":true,"queries":[{"MaxDuration":"",)"
      R"("MaxPoint":1000,"Query":"M::cpu where a\u003c3 \u0026 \"b\"\n","DisableMultipleField":true}]})");
}

TEST(Wire, TokenCheckBody) {
  EXPECT_EQ(tokenCheckBody("wksp_1", "tkn_x"), R"({"workspace_uuid": "wksp_1", "token": "tkn_x"})");
  EXPECT_EQ(tokenCheckBody("a\"b", "t\\<"), R"({"workspace_uuid": "a\"b", "token": "t\\\u003c"})");
}

TEST(Wire, ReplyReading) {
  QueryReply r;
  std::string err;
  ASSERT_TRUE(readQueryReply(
      R"({"Content":[{"SERIES":[{"Name":"cpu","columns":["v"],"values":[[12345678901234567890]]}]}]})"
      " extra \"unterminated \xff",
      r, &err))
      << err;
  ASSERT_TRUE(r.Content);
  const SeriesRow& s = r.Content->at(0).Series->at(0);
  EXPECT_EQ(s.name, "cpu");
  EXPECT_EQ((*(*s.values.elements().begin()).elements().begin()).text(), "12345678901234567890");
}

TEST(Wire, WholeBodyReplies) {
  struct Case {
    std::string body;
    bool ok;
    std::string code, message;
  } cases[] = {
      {R"({"error_code":"x","message":"y"})", true, "x", "y"},
      {" {\"ERROR_CODE\":\"x\"} \n", true, "x", ""},
      {"{}", true, "", ""},
      {R"({"error_code":"x"} {})", false, "", ""},
      {"<html>404</html>", false, "", ""},
      {R"({"message":5})", false, "", ""},
  };
  for (const auto& c : cases) {
    QueryErrorReply e;
    std::string err;
    EXPECT_EQ(readQueryErrorReply(c.body, e, &err), c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(e.ErrCode, c.code);
      EXPECT_EQ(e.Message, c.message);
    } else {
      EXPECT_FALSE(err.empty());
    }
  }
  VersionManifest m;
  std::string err;
  ASSERT_TRUE(readVersionManifest(R"({"version":"v2","build_at":"2026"})", m, &err));
  EXPECT_EQ(m.Version, "v2");
  EXPECT_EQ(m.BuildAt, "2026");
  EXPECT_FALSE(readVersionManifest(R"({"version":2})", m, &err));
}

}  // namespace
}  // namespace korq
