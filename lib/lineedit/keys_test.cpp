#include "lib/lineedit/keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace korq::lineedit {
namespace {

std::string name(const Key& k) {
  static const std::pair<KeyCode, const char*> names[] = {
      {KeyCode::enter, "Enter"},     {KeyCode::tab, "Tab"},
      {KeyCode::shiftTab, "S-Tab"},  {KeyCode::backspace, "BS"},
      {KeyCode::del, "Del"},         {KeyCode::escape, "Esc"},
      {KeyCode::up, "Up"},           {KeyCode::down, "Down"},
      {KeyCode::left, "Left"},       {KeyCode::right, "Right"},
      {KeyCode::home, "Home"},       {KeyCode::end, "End"},
      {KeyCode::ctrlLeft, "C-Left"}, {KeyCode::ctrlRight, "C-Right"},
      {KeyCode::altB, "M-b"},        {KeyCode::altF, "M-f"},
      {KeyCode::altD, "M-d"},        {KeyCode::altBackspace, "M-BS"},
      {KeyCode::ctrlA, "C-a"},       {KeyCode::ctrlC, "C-c"},
      {KeyCode::ctrlD, "C-d"},       {KeyCode::ctrlH, "C-h"},
      {KeyCode::ctrlR, "C-r"},       {KeyCode::ctrlW, "C-w"},
  };
  if (k.code == KeyCode::character) return k.text;
  if (k.code == KeyCode::paste) return "paste:" + k.text;
  for (const auto& [code, text] : names) {
    if (code == k.code) return text;
  }
  return "?";
}

// Feeds the chunks one by one (a "~" chunk stands for the escape timeout running out) and
// names every key that comes out.
std::string decode(const std::vector<std::string>& chunks) {
  KeyDecoder d;
  std::string out;
  for (const std::string& chunk : chunks) {
    if (chunk == "~") {
      d.flush();
    } else {
      d.feed(chunk);
    }
    for (Key k; d.next(&k);) out += (out.empty() ? "" : " ") + name(k);
  }
  return out;
}

TEST(KeyDecoder, Table) {
  struct Case {
    std::vector<std::string> chunks;
    std::string keys;
  };
  const Case cases[] = {
      {{"\x1b[A\x1bOB\x1b[C\x1b[D"}, "Up Down Right Left"},
      {{"\x1b[H\x1bOH\x1b[1~\x1b[7~"}, "Home Home Home Home"},
      {{"\x1b[F\x1bOF\x1b[4~\x1b[8~"}, "End End End End"},
      {{"\x1b[3~\x1b[Z\t\r\n"}, "Del S-Tab Tab Enter Enter"},
      {{"\033b\033f\033d\033\177\033[1;5D\033[1;5C"}, "M-b M-f M-d M-BS C-Left C-Right"},
      {{"\x01\x03\x04\x08\x7f\x12\x17"}, "C-a C-c C-d C-h BS C-r C-w"},
      {{"a\xC3\xA9\xE6\x88\x91"}, "a é 我"},
      // sequences split across reads
      {{"\x1b", "[", "A"}, "Up"},
      {{"\x1b[1;", "5D"}, "C-Left"},
      {{"\xE6", "\x88\x91x"}, "我 x"},
      // a lone ESC is Escape only once the wait is over
      {{"\x1b"}, ""},
      {{"\x1b", "~"}, "Esc"},
      {{"\x1b", "~", "b"}, "Esc b"},
      {{"\x1b\x1b[A"}, "Esc Up"},
      {{"\x1b\x01\x1b\xE6\x88\x91"}, "Esc C-a Esc 我"},  // no Alt form: Escape, then the key
      // unbound sequences and broken bytes vanish whole, never as typed text
      {{"\x1b[15~x\x1b[1;2Py\x1bOPz\033qw"}, "x y z w"},
      {{"\377\200a\034"}, "a"},
      {{"\xE6", "~"}, ""},
      // bracketed paste: the bytes in between, whatever they are, arriving in pieces
      {{"\x1b[200~ab", "c\r\nd\x1b[2", "01~x"}, "paste:abc\r\nd x"},
      {{"\x1b[200~\x1b[A\x03\x1b[201~"}, "paste:\x1b[A\x03"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& chunk : c.chunks) shown += chunk + "|";
    EXPECT_EQ(decode(c.chunks), c.keys) << testing::PrintToString(shown);
  }
}

TEST(KeyDecoder, WaitsOnlyForPossibleSequences) {
  KeyDecoder d;
  Key k;
  d.feed("\x1b");
  EXPECT_FALSE(d.next(&k));
  EXPECT_TRUE(d.waiting());
  d.feed("[200~abc");  // inside a paste there is no timeout: the end marker will come
  EXPECT_FALSE(d.next(&k));
  EXPECT_FALSE(d.waiting());
  EXPECT_TRUE(d.holding());
}

}  // namespace
}  // namespace korq::lineedit
