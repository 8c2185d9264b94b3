#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace korq::lineedit {

enum class KeyCode {
  character,  // one typed character, its UTF-8 bytes in Key::text
  paste,      // a bracketed paste, the pasted bytes in Key::text
  enter,
  tab,
  shiftTab,
  backspace,
  del,
  escape,
  up,
  down,
  left,
  right,
  home,
  end,
  ctrlLeft,
  ctrlRight,
  altB,
  altF,
  altD,
  altBackspace,
  ctrlA,
  ctrlB,
  ctrlC,
  ctrlD,
  ctrlE,
  ctrlF,
  ctrlG,
  ctrlH,
  ctrlK,
  ctrlL,
  ctrlN,
  ctrlP,
  ctrlR,
  ctrlT,
  ctrlU,
  ctrlW,
  ctrlX,
  ctrlY,
  ctrlZ,
  ctrlUnderscore,  // also Ctrl-/ on most terminals
  unknown,         // a sequence we recognise as one key but do not bind (F-keys, PageUp, ...)
};

struct Key {
  KeyCode code = KeyCode::unknown;
  std::string text;
  bool operator==(const Key&) const = default;
};

// Turns the bytes a terminal sends into keys through one table of sequences. Bytes arrive in
// any pieces; an ESC that might start a longer sequence is held until more bytes come or the
// caller gives up waiting (flush), after which it is the Escape key. Unbound sequences are
// consumed whole and dropped, so they never turn into typed text.
class KeyDecoder {
 public:
  void feed(std::string_view bytes) { pending_.append(bytes); }
  // The next complete key, if the held bytes make one.
  bool next(Key* key);
  // Bytes are held that may be the start of a longer sequence: wait briefly, then flush().
  bool waiting() const { return !pending_.empty() && !pasting_; }
  // Bytes are held at all (a key may be ready, or a paste is still arriving).
  bool holding() const { return !pending_.empty(); }
  // Stop waiting: the held bytes are taken as they stand on the following next() calls.
  void flush() { flushing_ = true; }

 private:
  enum class Parse { key, skip, pasteStart, incomplete };
  Parse parseOne(Key* key, std::size_t* used) const;
  std::string pending_;
  bool pasting_ = false;
  bool flushing_ = false;
};

}  // namespace korq::lineedit
