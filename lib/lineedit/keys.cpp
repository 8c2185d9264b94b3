#include "lib/lineedit/keys.h"

#include "util/utf8.h"

namespace korq::lineedit {
namespace {

struct Binding {
  std::string_view bytes;
  KeyCode code;
};

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// What terminals send. Cursor keys come as CSI (ESC [) or, in application mode, SS3 (ESC O);
// Home and End have several forms across xterm, rxvt, the Linux console and tmux.
// clang-format off
constexpr Binding kKeyTable[] = {
    {"\x1b[A", KeyCode::up},        {"\x1bOA", KeyCode::up},
    {"\x1b[B", KeyCode::down},      {"\x1bOB", KeyCode::down},
    {"\x1b[C", KeyCode::right},     {"\x1bOC", KeyCode::right},
    {"\x1b[D", KeyCode::left},      {"\x1bOD", KeyCode::left},
    {"\x1b[H", KeyCode::home},      {"\x1bOH", KeyCode::home},
    {"\x1b[1~", KeyCode::home},     {"\x1b[7~", KeyCode::home},
    {"\x1b[F", KeyCode::end},       {"\x1bOF", KeyCode::end},
    {"\x1b[4~", KeyCode::end},      {"\x1b[8~", KeyCode::end},
    {"\x1b[3~", KeyCode::del},      {"\x1b[Z", KeyCode::shiftTab},
    {"\x1b[1;5C", KeyCode::ctrlRight}, {"\x1b[1;5D", KeyCode::ctrlLeft},
    {"\x1b[1;3C", KeyCode::ctrlRight}, {"\x1b[1;3D", KeyCode::ctrlLeft},
    {"\033b",    KeyCode::altB},    {"\033B",    KeyCode::altB},
    {"\033f",    KeyCode::altF},    {"\033F",    KeyCode::altF},
    {"\033d",    KeyCode::altD},    {"\033D",    KeyCode::altD},
    {"\x1b\x7f", KeyCode::altBackspace}, {"\x1b\x08", KeyCode::altBackspace},
    {kPasteStart, KeyCode::paste},
    {"\x01", KeyCode::ctrlA},       {"\x02", KeyCode::ctrlB},
    {"\x03", KeyCode::ctrlC},       {"\x04", KeyCode::ctrlD},
    {"\x05", KeyCode::ctrlE},       {"\x06", KeyCode::ctrlF},
    {"\x07", KeyCode::ctrlG},       {"\x08", KeyCode::ctrlH},
    {"\x09", KeyCode::tab},         {"\x0a", KeyCode::enter},
    {"\x0b", KeyCode::ctrlK},       {"\x0c", KeyCode::ctrlL},
    {"\x0d", KeyCode::enter},       {"\x0e", KeyCode::ctrlN},
    {"\x10", KeyCode::ctrlP},       {"\x12", KeyCode::ctrlR},
    {"\x14", KeyCode::ctrlT},       {"\x15", KeyCode::ctrlU},
    {"\x17", KeyCode::ctrlW},       {"\x18", KeyCode::ctrlX},
    {"\x19", KeyCode::ctrlY},
    {"\x1a", KeyCode::ctrlZ},       {"\x1f", KeyCode::ctrlUnderscore},
    {"\x7f", KeyCode::backspace},
};
// clang-format on

constexpr char kEsc = '\x1b';

}  // namespace

KeyDecoder::Parse KeyDecoder::parseOne(Key* key, std::size_t* used) const {
  std::string_view in = pending_;
  // The longest table entry the held bytes start with; and whether they could still grow
  // into a longer one.
  const Binding* best = nullptr;
  bool couldGrow = false;
  for (const Binding& b : kKeyTable) {
    if (in.starts_with(b.bytes)) {
      if (!best || b.bytes.size() > best->bytes.size()) best = &b;
    } else if (b.bytes.starts_with(in)) {
      couldGrow = true;
    }
  }
  if (couldGrow && !flushing_) return Parse::incomplete;
  if (best) {
    *used = best->bytes.size();
    if (best->bytes == kPasteStart) return Parse::pasteStart;
    *key = {best->code, {}};
    return Parse::key;
  }

  auto b0 = static_cast<unsigned char>(in[0]);
  if (in[0] == kEsc) {
    auto b1 = in.size() > 1 ? static_cast<unsigned char>(in[1]) : 0;
    // A lone ESC, or ESC before something no Alt combination sends: the Escape key.
    if (in.size() == 1 || b1 < 0x20 || b1 >= 0x7F || flushing_) {
      *used = 1;
      *key = {KeyCode::escape, {}};
      return Parse::key;
    }
    if (in[1] == '[') {  // some other CSI sequence: parameters, then a final byte
      for (std::size_t i = 2; i < in.size(); ++i) {
        auto c = static_cast<unsigned char>(in[i]);
        if (c >= 0x40 && c <= 0x7E) {
          *used = i + 1;
          return Parse::skip;
        }
        if (c < 0x20 || i > 32) {  // not a sequence after all
          *used = i;
          return Parse::skip;
        }
      }
      return Parse::incomplete;
    }
    if (in[1] == 'O' && in.size() < 3) return Parse::incomplete;
    *used = in[1] == 'O' ? 3 : 2;  // other SS3 keys, other Alt combinations
    return Parse::skip;
  }
  if (b0 < 0x20 || b0 == 0x7F) {
    *used = 1;
    return Parse::skip;
  }
  utf8::CodePoint cp = utf8::decodeAt(in, 0);
  if (cp.length == 1 && b0 >= 0x80) {
    // A broken sequence, or a lead byte whose continuation bytes have not all arrived yet.
    const std::size_t want = b0 < 0xF8 ? utf8::announcedLength(b0) : 0;
    bool partial = want > in.size();
    for (std::size_t i = 1; i < in.size(); ++i) partial &= utf8::isContinuation(in[i]);
    if (partial && !flushing_) return Parse::incomplete;
    *used = 1;
    return Parse::skip;
  }
  *used = cp.length;
  *key = {KeyCode::character, std::string(in.substr(0, cp.length))};
  return Parse::key;
}

bool KeyDecoder::next(Key* key) {
  while (!pending_.empty()) {
    if (pasting_) {
      std::size_t end = pending_.find(kPasteEnd);
      if (end == std::string::npos) break;
      *key = {KeyCode::paste, pending_.substr(0, end)};
      pending_.erase(0, end + kPasteEnd.size());
      pasting_ = false;
      return true;
    }
    std::size_t used = 0;
    Parse p = parseOne(key, &used);
    if (p == Parse::incomplete) break;
    pending_.erase(0, used);
    if (p == Parse::pasteStart) pasting_ = true;
    if (p == Parse::key) return true;
  }
  flushing_ = false;
  return false;
}

}  // namespace korq::lineedit
