#include "shell/krql.h"

#include <gtest/gtest.h>

#include <string>

namespace korq::krql {
namespace {

// The tokens of a line written compactly: each token's kind letter and text, "!" after a
// broken one. s space, w word, n namespace, d number, q string, ( open, ) close, o other.
std::string shape(std::string_view line) {
  std::string out;
  for (const Token& t : tokenize(line)) {
    static constexpr char kLetters[] = {'s', 'w', 'n', 'd', 'q', '(', ')', 'o'};
    if (!out.empty()) out += ' ';
    out += kLetters[static_cast<int>(t.kind)];
    out += ':';
    out += line.substr(t.begin, t.end - t.begin);
    if (t.broken) out += '!';
  }
  return out;
}

TEST(KrqlTokens, Table) {
  struct Case {
    std::string line, want;
  } cases[] = {
      {"", ""},
      {"M::cpu", "n:M:: w:cpu"},
      {"metric::cpu:usage", "n:metric:: w:cpu o:: w:usage"},
      {"O::  host", "n:O:: s:   w:host"},
      {"avg(usage) by host", "w:avg (:( w:usage ):) s:  w:by s:  w:host"},
      {"olvenix__krql.ABS(x)", "w:olvenix__krql.ABS (:( w:x ):)"},
      {"1.5e-3 10m .5 x1", "d:1.5e-3 s:  d:10m s:  d:.5 s:  w:x1"},
      {R"(host="web \"1\"" )", R"(w:host o:= q:"web \"1\"" s: )"},
      {R"('it\'s' `a`)", R"(q:'it\'s' s:  q:`a`)"},
      {R"(a = "open)", R"(w:a s:  o:= s:  q:"open!)"},
      {R"("ends in \)", R"(q:"ends in \!)"},
      {"f([{x}])", "w:f (:( (:[ (:{ w:x ):} ):] ):)"},
      {"f((x)", "w:f (:(! (:( w:x ):)"},
      {"f(x))", "w:f (:( w:x ):) ):)!"},
      {"f(x]", "w:f (:(! w:x ):]!"},
      {"\"(\" )", "q:\"(\" s:  ):)!"},
      {"主机::温度 = '值'", "n:主机:: w:温度 s:  o:= s:  q:'值'"},
      {"a\n\tb", "w:a s:\n\t w:b"},
  };
  for (const auto& c : cases) EXPECT_EQ(shape(c.line), c.want) << c.line;
}

}  // namespace
}  // namespace korq::krql
