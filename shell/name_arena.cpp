/*
 * Packs entries into byte records and keeps a hash set over the learned ones. An addition works
 * out the flags, mask and lengths, reserves exactly that many bytes and writes the fields in the
 * order decode reads them. A learned name is looked up in the set first and put in it once its
 * record is written. Nothing is erased in place: forgetting builds a fresh arena from the rows to
 * keep and moves it over this one.
 */
#include "shell/name_arena.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "shell/text.h"
#include "util/ascii.h"

namespace korq {
namespace {

// Must agree with putVarint, since records are sized before they are written: 127 takes one byte,
// 200 two.
std::size_t varintSize(std::size_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// Low seven bits first, the top bit set on all bytes but the last: 200 becomes 0xC8 0x01.
char* putVarint(char* p, std::size_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>(0x80 | (v & 0x7F));
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
  return p;
}

std::uint64_t hashOf(std::string_view s) { return std::hash<std::string_view>{}(s); }

}  // namespace

void NameArena::add(std::string_view text, std::string_view desc, SuggestionKind kind) {
  append(text, desc, false, kind);
}

void NameArena::learn(std::string_view name, std::string_view desc) {
  const std::uint64_t h = hashOf(name);
  if (!findLearned(name, h)) append(name, desc, true, SuggestionKind::learned);
}

std::size_t NameArena::learnedDescIndex(std::string_view desc) {
  if (auto it = learnedDescIndex_.find(desc); it != learnedDescIndex_.end()) return it->second;
  // The map key and the view must point at this stored string, not at the caller's bytes.
  const std::string& kept = learnedDescTexts_.emplace_back(desc);
  learnedDescs_.push_back(kept);
  return learnedDescIndex_[kept] = learnedDescs_.size() - 1;
}

void NameArena::forgetLearned() {
  NameArena kept;
  forEach([&](const Entry& e, Position) {
    if (!e.learned && !findLearned(e.text, hashOf(e.text))) kept.add(e.text, e.desc, e.kind);
  });
  *this = std::move(kept);
}

NameArena::Position NameArena::reserve(std::size_t n) {
  // A record never spans two blocks; what is left of the old block stays unused.
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < n) {
    Block b;
    b.capacity = std::max<std::size_t>(n, kBlock);
    b.bytes.reset(new char[b.capacity]);  // pages are touched as records fill them
    blocks_.push_back(std::move(b));
  }
  Block& b = blocks_.back();
  // Block 2 with 100 bytes used gives 2 * 1048576 + 100 = 2097252.
  const auto pos = static_cast<Position>(((blocks_.size() - 1) << kBlockShift) + b.used);
  b.used += n;
  return pos;
}

void NameArena::append(std::string_view text, std::string_view desc, bool learned,
                       SuggestionKind kind) {
  // The upper-cased form, made once: nothing to keep for ASCII text (it is the text, or the
  // text with a-z made A-Z), the Unicode mapping for anything else.
  std::string unicodeUpper;
  auto flags = static_cast<unsigned char>((learned ? kLearned : 0) |
                                          (static_cast<unsigned>(kind) << kKindShift));
  if (ascii::isAscii(text)) {
    flags |= ascii::hasLower(text) ? kAsciiUpper : kSameUpper;
  } else {
    unicodeUpper = upperUnicode(text);
    if (unicodeUpper == text) flags |= kSameUpper;
  }
  const bool stored = !(flags & (kSameUpper | kAsciiUpper));
  const std::size_t upperLen = stored ? unicodeUpper.size() : 0;
  const std::size_t descField = learned ? learnedDescIndex(desc) : desc.size();
  const std::uint64_t chars = charMask(stored ? std::string_view(unicodeUpper) : text);
  // forEach steps by the decoded length, so this must equal the bytes written below: learning
  // "cpu" takes 1 + 8 + 1 + 1 + 3 = 14.
  const std::size_t n = 1 + sizeof chars + varintSize(text.size()) + varintSize(descField) +
                        (stored ? varintSize(upperLen) : 0) + text.size() +
                        (learned ? 0 : desc.size()) + upperLen;
  // Stopping at 4095 blocks also keeps pos + 1 from wrapping to 0, the mark of a free slot.
  if (blocks_.size() >= (std::size_t(1) << (32 - kBlockShift)) - 1) return;  // 4 GiB of names
  const Position pos = reserve(n);
  char* p = bytesAt(pos);
  *p++ = static_cast<char>(flags);
  std::memcpy(p, &chars, sizeof chars);
  p += sizeof chars;
  p = putVarint(p, text.size());
  p = putVarint(p, descField);
  if (stored) p = putVarint(p, upperLen);
  std::memcpy(p, text.data(), text.size());
  p += text.size();
  if (!learned) {
    std::memcpy(p, desc.data(), desc.size());
    p += desc.size();
  }
  if (stored) std::memcpy(p, unicodeUpper.data(), upperLen);
  ++count_;
  if (learned) insertLearned(pos, hashOf(text));
}

bool NameArena::findLearned(std::string_view name, std::uint64_t hash) const {
  if (learned_.empty()) return false;
  const std::size_t mask = learned_.size() - 1;
  // Names are never removed singly, so the first free slot proves the name absent.
  for (std::size_t i = hash & mask; learned_[i].pos1 != 0; i = (i + 1) & mask) {
    if (learned_[i].hash == static_cast<std::uint32_t>(hash) &&
        at(learned_[i].pos1 - 1).text == name) {
      return true;
    }
  }
  return false;
}

void NameArena::growSet() {
  std::vector<Slot> old = std::move(learned_);
  // The size stays a power of two, as the masks require.
  learned_.assign(std::max<std::size_t>(old.size() * 2, 1024), Slot{});
  const std::size_t mask = learned_.size() - 1;
  for (const Slot& s : old) {
    if (s.pos1 == 0) continue;
    std::size_t i = s.hash & mask;
    while (learned_[i].pos1 != 0) i = (i + 1) & mask;
    learned_[i] = s;
  }
}

void NameArena::insertLearned(Position pos, std::uint64_t hash) {
  // At most four slots in five in use, so a probe rarely runs long.
  if ((learnedCount_ + 1) * 5 > learned_.size() * 4) growSet();
  const std::size_t mask = learned_.size() - 1;
  std::size_t i = hash & mask;
  while (learned_[i].pos1 != 0) i = (i + 1) & mask;
  learned_[i] = Slot{pos + 1, static_cast<std::uint32_t>(hash)};
  ++learnedCount_;
}

}  // namespace korq
