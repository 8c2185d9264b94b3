/*
 * Pins the wire formats: request bodies are compared byte for byte, and reply readers are run on
 * odd but accepted input as well as on input they must refuse.
 */
#include "wire/wire.h"

#include <gtest/gtest.h>

#include "config/config.h"

namespace korq {
namespace {

TEST(Wire, QueryBodyByteForByte) {
  APIOption o;
  EXPECT_EQ(queryRequestBody("wksp_1", false, o, "M::cpu"),
            R"({"workspace_uuid":"wksp_1","echo_explain":false,"queries":[{"MaxDuration":"168h",)"
            R"("MaxPoint":1000,"Query":"M::cpu","DisableMultipleField":false}]})");
  o.maxDuration.clear();
  o.disableMultipleField = true;
  EXPECT_EQ(
      queryRequestBody("w", true, o, "M::cpu where a<3 & \"b\"\n"),
      R"({"workspace_uuid":"w","echo_explain":true,"queries":[{"MaxDuration":"",)"
      R"("MaxPoint":1000,"Query":"M::cpu where a\u003c3 \u0026 \"b\"\n","DisableMultipleField":true}]})");
}

TEST(Wire, TokenCheckBody) {
  // The spaces after the colons and the comma are part of the expected bytes.
  EXPECT_EQ(tokenCheckBody("wksp_1", "tkn_x"), R"({"workspace_uuid": "wksp_1", "token": "tkn_x"})");
  EXPECT_EQ(tokenCheckBody("a\"b", "t\\<"), R"({"workspace_uuid": "a\"b", "token": "t\\\u003c"})");
}

TEST(Wire, ReplyReading) {
  QueryReply r;
  // Member names differ in case from those the reader asks for, and the text after the first value
  // is not valid JSON; both must be tolerated.
  auto read = readQueryReply(
      R"({"Content":[{"SERIES":[{"Name":"cpu","columns":["v"],"values":[[12345678901234567890]]}]}]})"
      " extra \"unterminated \xff",
      r);
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(r.content);
  const SeriesRow& s = r.content->at(0).series->at(0);
  EXPECT_EQ(s.name, "cpu");
  // This number is above the signed 64-bit maximum, 9223372036854775807, so the digits must
  // survive as text.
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
    auto e = readQueryErrorReply(c.body);
    EXPECT_EQ(e.ok(), c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(e->errorCode, c.code);
      EXPECT_EQ(e->message, c.message);
    } else {
      EXPECT_FALSE(e.error().empty());
    }
  }
  auto m = readVersionManifest(R"({"version":"v2","build_at":"2026"})");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->version, "v2");
  EXPECT_EQ(m->buildAt, "2026");
  EXPECT_FALSE(readVersionManifest(R"({"version":2})").ok());
}

}  // namespace
}  // namespace korq
