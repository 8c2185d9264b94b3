/*
 * Feeds literal JSON bodies to the reader and compares kinds, texts, offsets and failure messages
 * with literal expectations. Three helpers carry most tests: one returns a parsed document, one
 * returns the message of a failed parse, and one writes a cell back to text so a whole subtree
 * compares in one line. Cells and their texts borrow from the Document, so a test holds it in a
 * local, or uses a temporary within a single expression, while reading them. The last test needs
 * no Document and covers the number conversions alone.
 */
#include "lib/json/document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib/json/writer.h"

namespace korq::json {
namespace {

// Goes through the writer, so the comparisons that use it depend on both reading and writing being
// right. Numbers are expected with their original spelling, which is why expectations keep forms
// such as 1.50 and -0.
std::string compact(Cell c, ObjectOrder order = ObjectOrder::asRead) {
  std::string out;
  Writer(&out).cell(c, order);
  return out;
}

// Reads body or fails the test with the reader's message.
Document mustParse(std::string body, Mode mode = Mode::exactlyOne) {
  Document doc;
  auto parsed = doc.parse(body, mode);
  // EXPECT rather than ASSERT, since a gtest ASSERT cannot return from a function with a result.
  // After a failure the caller goes on with an empty document, whose root reads as null.
  EXPECT_TRUE(parsed.ok()) << body << ": " << parsed.error();
  return doc;
}

std::string parseError(std::string body, Mode mode = Mode::exactlyOne) {
  Document doc;
  auto parsed = doc.parse(body, mode);
  EXPECT_FALSE(parsed.ok()) << body;
  // parse() installs its tree only on success, so a body that fails halfway must not expose the
  // part already read.
  EXPECT_FALSE(doc.root().valid());
  return parsed.error();
}

TEST(Document, NumbersKeepTheirExactText) {
  for (std::string text : {"1.50", "-0", "1E400", "-1e-400", "12345678901234567890",
                           "-98765432109876543210.000", "0", "0e0", "1.0E+2", "2.5e-07"}) {
    // The space and the newline put the number at offset 1 with text after it, so a wrong start or
    // end would show up in text().
    Document doc = mustParse(" " + text + "\n");
    EXPECT_EQ(doc.root().kind(), Kind::number);
    EXPECT_EQ(doc.root().text(), text);
  }
  Document doc = mustParse(R"([1.50, -0, {"n": 1E400}, 12345678901234567890])");
  EXPECT_EQ(compact(doc.root()), R"([1.50,-0,{"n":1E400},12345678901234567890])");
}

TEST(Document, SyntaxErrorsNameTheFaultAndOffset) {
  // Truncated input has its own message without an offset; other faults name the byte where
  // reading stopped. "01" is reported as trailing text because a leading zero completes the
  // number, leaving '1' at offset 1. In "[1,]" the comma already promises another value, so ']' at
  // offset 3 is the fault.
  const std::pair<std::string, std::string> cases[] = {
      {"", "unexpected end of JSON input"},
      {" \n\t", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value at offset 0"},
      {"  +1", "invalid character '+' looking for beginning of value at offset 2"},
      {".5", "invalid character '.' looking for beginning of value at offset 0"},
      {"01", "invalid character '1' after top-level value at offset 1"},
      {"-", "unexpected end of JSON input"},
      {"-a", "invalid character 'a' in numeric literal at offset 1"},
      {"1.", "unexpected end of JSON input"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal at offset 2"},
      {"1e+", "unexpected end of JSON input"},
      {"1e+x", "invalid character 'x' in exponent of numeric literal at offset 3"},
      {"[1,]", "invalid character ']' looking for beginning of value at offset 3"},
      {"[1 2]", "invalid character '2' after array element at offset 3"},
      {"[1", "unexpected end of JSON input"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string at offset 1"},
      {R"({"a",1})", "invalid character ',' after object key at offset 4"},
      {R"({"a":1 "b":2})", "invalid character '\"' after object key:value pair at offset 7"},
      {R"({"a":1,})",
       "invalid character '}' looking for beginning of object key string at offset 7"},
      {"tru", "unexpected end of JSON input"},
      {"trux", "invalid character 'x' in literal true (expecting 'e') at offset 3"},
      {"nul", "unexpected end of JSON input"},
      {"fals'", "invalid character '\\'' in literal false (expecting 'e') at offset 4"},
      {"\"abc", "unexpected end of JSON input"},
      {"\"a\x01\"", "invalid character '\\x01' in string literal at offset 2"},
      {"\"a\nb\"", "invalid character '\\n' in string literal at offset 2"},
      {R"("\q")", "invalid character 'q' in string escape code at offset 2"},
      {R"("\u12g4")", "invalid character 'g' in \\u hexadecimal character escape at offset 5"},
      {R"("\u12)", "unexpected end of JSON input"},
      {R"({"a":1} x)", "invalid character 'x' after top-level value at offset 8"},
  };
  for (const auto& [body, message] : cases) EXPECT_EQ(parseError(body), message) << body;
}

TEST(Document, FirstValueIgnoresWhatFollowsExactlyOneRejectsIt) {
  struct Case {
    std::string body;
    std::string value;  // the first value, written compact
  };
  // Each value must appear in its body exactly as the compact form spells it, because the end
  // offset is derived by searching for it. "0123" yields 0, as nothing may follow a leading zero
  // within the number.
  const Case cases[] = {
      {"{\"a\":[1,2]} trailing garbage", R"({"a":[1,2]})"},
      {"{\"a\":1}\"unterminated", R"({"a":1})"},
      {"{\"a\":\"\xc3\xa9\"}\xff\xfe\x80", "{\"a\":\"\xc3\xa9\"}"},
      {"\n [true] [false]", "[true]"},
      {"123abc", "123"},
      {"0123", "0"},
      {"truex", "true"},
      {"\"s\"{", R"("s")"},
  };
  for (const auto& c : cases) {
    Document doc = mustParse(c.body, Mode::firstValue);
    EXPECT_EQ(compact(doc.root()), c.value) << c.body;
    EXPECT_EQ(doc.body(), c.body);
    // For "\n [true] [false]" the value is found at 2 and is 6 bytes long, so the expected end is
    // 8.
    EXPECT_EQ(doc.valueEnd(), c.body.find(c.value) + c.value.size()) << c.body;
    // The same bodies must fail in the stricter mode, which shows that the mode alone made them
    // acceptable above.
    EXPECT_NE(parseError(c.body, Mode::exactlyOne), "") << c.body;
    EXPECT_FALSE(valid(c.body)) << c.body;
  }
  // The first value itself must still be complete and valid.
  EXPECT_EQ(parseError(R"({"a":1,)", Mode::firstValue), "unexpected end of JSON input");
  EXPECT_EQ(parseError("[1,x] ", Mode::firstValue),
            "invalid character 'x' looking for beginning of value at offset 3");
  // The newline is not counted: the end is recorded before trailing whitespace is considered.
  EXPECT_EQ(mustParse("{}\n", Mode::firstValue).valueEnd(), 2u);
}

TEST(Document, StringsAreUnescapedAndInvalidUtf8Replaced) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {R"("plain \u00e9 text")", "plain \xC3\xA9 text"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0000\u001F\u2028")", std::string("\0\x1f\xE2\x80\xA8", 5)},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},            // a surrogate pair is one character
      {R"("\ud800x")", fffd + "x"},                         // lone high surrogate
      {R"("\udc00\ud800")", fffd + fffd},                   // low before high
      {R"("\ud800\u0041")", fffd + "A"},                    // high followed by a non-surrogate
      {"\"a\xffz\"", "a" + fffd + "z"},                     // each bad byte becomes U+FFFD
      {"\"\xe2\x82\"", fffd + fffd},                        // truncated sequence
      {"\"\xed\xa0\x80\"", fffd + fffd + fffd},             // encoded surrogate
      {"\"\xc0\xaf\"", fffd + fffd},                        // overlong form
      {"\"\xf4\x90\x80\x80\"", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\"\xe4\xb8\xad\xf0\x9f\x98\x80\"", "\xe4\xb8\xad\xf0\x9f\x98\x80"},
  };
  for (const auto& [body, text] : cases) {
    Document doc = mustParse(body);
    EXPECT_EQ(doc.root().kind(), Kind::string);
    EXPECT_EQ(doc.root().text(), text) << body;
  }
  // Member names are unescaped the same way.
  Document doc = mustParse(R"({"a\u0062":1,"\u00e9":2})");
  EXPECT_EQ(doc.root().find("ab").text(), "1");
  EXPECT_EQ(doc.root().find("\xC3\xA9").text(), "2");
}

TEST(Document, PlainStringsAreViewsIntoTheBody) {
  Document doc = mustParse(R"(["a long enough plain string, no escapes", "esc\n"])");
  std::string_view body = doc.body();
  std::vector<Cell> items(doc.root().elements().begin(), doc.root().elements().end());
  ASSERT_EQ(items.size(), 2u);
  // Comparing addresses rather than contents is what proves that no copy was made. The view must
  // come from doc.body(), since parse() took the string over.
  EXPECT_TRUE(items[0].text().data() >= body.data() &&
              items[0].text().data() < body.data() + body.size());
  EXPECT_EQ(items[1].text(), "esc\n");
}

TEST(Document, TreeShapeAndIteration) {
  Document doc = mustParse(R"( {"a": [1, {"b": null}, [], "s"], "c": true, "d": {}, "e": false} )");
  Cell root = doc.root();
  ASSERT_EQ(root.kind(), Kind::object);
  // Only direct members count; the four elements inside "a" do not add to this.
  EXPECT_EQ(root.size(), 4u);
  std::vector<std::string> names;
  for (Member m : root.members()) names.emplace_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "d", "e"}));

  Cell a = root.find("a");
  EXPECT_EQ(a.size(), 4u);
  std::vector<Kind> kinds;
  for (Cell e : a.elements()) kinds.push_back(e.kind());
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::number, Kind::object, Kind::array, Kind::string}));
  // Stepping from the number lands on the object, and "b" is then looked up in that element.
  EXPECT_TRUE((*std::next(a.elements().begin())).find("b").isNull());
  EXPECT_TRUE(root.find("c").isTrue());
  EXPECT_FALSE(root.find("e").isTrue());
  EXPECT_EQ(root.find("e").kind(), Kind::boolean);
  EXPECT_EQ(root.find("d").size(), 0u);
  // An empty container ends right after its own header words, so the first and last positions
  // coincide.
  EXPECT_EQ(root.find("d").members().begin(), root.find("d").members().end());
  EXPECT_FALSE(root.find("missing").valid());
  Cell absent = root.find("missing").find("deeper");  // the absent cell reads as null
  EXPECT_TRUE(absent.isNull());
  EXPECT_EQ(absent.size(), 0u);
  EXPECT_EQ(absent.text(), "");
  // Iterating a value of another kind yields nothing.
  EXPECT_EQ(root.elements().begin(), root.elements().end());
  // A kind mismatch returns two default iterators, both at index 0, which therefore compare equal.
  EXPECT_EQ(a.members().begin(), a.members().end());
}

// Values of every width side by side: names and texts with escapes (kept decoded beside the
// body), numbers whose end is found again from their text, also at the end of the body.
TEST(Document, MixedWidthsIterateInOrder) {
  // The literal is split because a raw string would pass \xff on as four characters. The pieces
  // join into a fifth element whose body is the single byte 0xFF.
  Document doc = mustParse(R"({"k\u00e9y": [-0, "a\tb", 1.5e-3, {"\n": "x", "": [0]}, ")"
                           "\xff"
                           R"("], "z": 7})"
                           "\n");
  Cell root = doc.root();
  std::vector<std::string> names;
  for (Member m : root.members()) names.emplace_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"k\u00e9y", "z"}));
  Cell list = root.find("k\u00e9y");
  EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(compact(list), R"([-0,"a\tb",1.5e-3,{"\n":"x","":[0]},")"
                           "\xEF\xBF\xBD"
                           R"("])");
  EXPECT_EQ(root.find("z").text(), "7");
  // No byte follows this number, so finding its end again must stop at the end of the body.
  EXPECT_EQ(compact(mustParse("-12.5E+10").root()), "-12.5E+10");
  EXPECT_EQ(mustParse("[0,1e5,-0.0e-0]").root().size(), 3u);
}

TEST(Document, FindPrefersExactNameThenIgnoresCase) {
  Document doc = mustParse(R"({"Series": 1, "series": 2, "SERIES": 3, "Kelvin": 4})");
  // The exact match wins although "SERIES" comes later and also folds to the same name.
  EXPECT_EQ(doc.root().find("series").text(), "2");
  EXPECT_EQ(doc.root().find("sErIeS").text(), "3");  // no exact match: the last folded one
  // U+017F (long s) and U+212A (Kelvin sign) fold onto ASCII s and k.
  EXPECT_EQ(doc.root().find("\u017Feries").text(), "3");
  EXPECT_EQ(doc.root().find("\u212Aelvin").text(), "4");
  // Folded comparison needs both names to end together, so a mere prefix does not match.
  EXPECT_FALSE(doc.root().find("serie").valid());
}

TEST(Document, NestingDepthIsLimited) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(mustParse(nested(kMaxDepth)).root().valid());
  // The first 1024 brackets fill offsets 0 to 1023, so the one that exceeds the limit is at 1024.
  EXPECT_EQ(parseError(nested(kMaxDepth + 1)), "nesting deeper than 1024 levels at offset 1024");
  // The depth fault comes before the missing brackets are noticed, since reading stops at bracket
  // 1025 of the million.
  EXPECT_EQ(parseError(std::string(1000000, '[')),
            "nesting deeper than 1024 levels at offset 1024");
  std::string objects;
  // Runs 1025 times, one level too many. Each piece is 5 bytes long, so the refused brace is at
  // 1024 * 5 = 5120.
  for (int i = 0; i <= kMaxDepth; ++i) objects += R"({"a":)";
  EXPECT_EQ(parseError(objects), "nesting deeper than 1024 levels at offset 5120");
  EXPECT_FALSE(valid(nested(kMaxDepth + 1)));
}

TEST(Document, MovingKeepsCellsValid) {
  // One string is plain and one has an escape, so the move is checked for text in the body and for
  // decoded text.
  Document first = mustParse(R"(["x", "y\n"])");
  Cell root = first.root();
  Document second = std::move(first);
  std::vector<std::string> texts;
  for (Cell e : root.elements()) texts.emplace_back(e.text());
  EXPECT_EQ(texts, (std::vector<std::string>{"x", "y\n"}));
  // Equality compares the tree pointer and the index, so this holds only if the move handed over
  // the same tree instead of copying it.
  EXPECT_EQ(second.root(), root);
}

TEST(Document, Validity) {
  for (std::string text : {"{}", " [1, \"a\", null] ", "\"\\u00e9\"", "-0.5e-3", "null"}) {
    EXPECT_TRUE(valid(text)) << text;
  }
  // valid() runs the same parser without building a tree, so truncated, trailing and misspelt
  // input fails here as it does in parse().
  for (std::string text : {"", "{", "[1] [2]", "nul", "{\"a\" 1}", "\"\x01\"", "1.", "NaN"}) {
    EXPECT_FALSE(valid(text)) << text;
  }
}

TEST(Numbers, ConversionsFromText) {
  std::int64_t i = 7;
  EXPECT_TRUE(parseInt64("9223372036854775807", &i));
  EXPECT_EQ(i, INT64_MAX);
  EXPECT_TRUE(parseInt64("-9223372036854775808", &i));
  EXPECT_EQ(i, INT64_MIN);
  EXPECT_TRUE(parseInt64("-0", &i));
  EXPECT_EQ(i, 0);
  // "1.0" and "1e2" are proper numbers but the integer conversion stops before their end. The
  // first text is one above the maximum, and the rest break the number grammar.
  for (std::string text : {"9223372036854775808", "1.0", "1e2", "", "+1", "01", " 1"}) {
    EXPECT_FALSE(parseInt64(text, &i)) << text;
  }

  const std::pair<std::string, double> doubles[] = {
      {"1.50", 1.5},          {"12345678901234567890", 12345678901234567890.0},
      {"123e-2", 1.23},       {"1e-400", 0.0},
      {"0.0000e999", 0.0},    {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9e-324", 4.9e-324},
  };
  for (const auto& [text, value] : doubles) {
    // Starts at a value no case expects, so a conversion that reported success without storing a
    // result would be caught.
    double d = -1;
    EXPECT_TRUE(parseDouble(text, &d)) << text;
    EXPECT_EQ(d, value) << text;
  }
  double d = 0;
  EXPECT_TRUE(parseDouble("-1e-400", &d));
  // -0.0 equals 0, so only the sign bit tells that the sign survived the underflow.
  EXPECT_TRUE(d == 0 && std::signbit(d));
  // "0.001e312" has its first significant digit at 10^-3, and -3 + 312 = 309 is not negative, so
  // it counts as too large rather than too small. "inf" and "nan" are stopped by the JSON grammar
  // before std::from_chars, which would accept them.
  for (std::string text : {"1E400", "-1e400", "1.8e308", "0.001e312", "inf", "nan", "1e"}) {
    EXPECT_FALSE(parseDouble(text, &d)) << text;
  }
}

}  // namespace
}  // namespace korq::json
