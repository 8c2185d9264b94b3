#include "lib/lineedit/session.h"

#include <cctype>
#include <utility>

#include "util/utf8.h"

namespace korq::lineedit {
namespace {

// clang-format off
enum class Action {
  none, insert, paste, submit, menuNext, menuPrevious, up, down, left, right, home, end,
  wordLeft, wordRight, backspace, del, deleteOrEnd, killToEnd, killToStart, killBigWordLeft,
  killWordLeft, killWordRight, transpose, yank, undo, cancel, interrupt, clearScreen, search,
  suspend,
};
// clang-format on

struct Binding {
  KeyCode key;
  Action action;
};

// clang-format off
constexpr Binding kBindings[] = {
    {KeyCode::character, Action::insert},     {KeyCode::paste, Action::paste},
    {KeyCode::enter, Action::submit},         {KeyCode::tab, Action::menuNext},
    {KeyCode::shiftTab, Action::menuPrevious}, {KeyCode::up, Action::up},
    {KeyCode::ctrlP, Action::up},             {KeyCode::down, Action::down},
    {KeyCode::ctrlN, Action::down},           {KeyCode::left, Action::left},
    {KeyCode::ctrlB, Action::left},           {KeyCode::right, Action::right},
    {KeyCode::ctrlF, Action::right},          {KeyCode::home, Action::home},
    {KeyCode::ctrlA, Action::home},           {KeyCode::end, Action::end},
    {KeyCode::ctrlE, Action::end},            {KeyCode::altB, Action::wordLeft},
    {KeyCode::ctrlLeft, Action::wordLeft},    {KeyCode::altF, Action::wordRight},
    {KeyCode::ctrlRight, Action::wordRight},  {KeyCode::backspace, Action::backspace},
    {KeyCode::ctrlH, Action::backspace},      {KeyCode::del, Action::del},
    {KeyCode::ctrlD, Action::deleteOrEnd},    {KeyCode::ctrlK, Action::killToEnd},
    {KeyCode::ctrlU, Action::killToStart},    {KeyCode::ctrlW, Action::killBigWordLeft},
    {KeyCode::altBackspace, Action::killWordLeft}, {KeyCode::altD, Action::killWordRight},
    {KeyCode::ctrlT, Action::transpose},      {KeyCode::ctrlY, Action::yank},
    {KeyCode::escape, Action::cancel},        {KeyCode::ctrlG, Action::cancel},
    {KeyCode::ctrlC, Action::interrupt},      {KeyCode::ctrlL, Action::clearScreen},
    {KeyCode::ctrlR, Action::search},         {KeyCode::ctrlUnderscore, Action::undo},
    {KeyCode::ctrlZ, Action::suspend},
};
// clang-format on

Action actionFor(KeyCode key) {
  for (const Binding& b : kBindings) {
    if (b.key == key) return b.action;
  }
  return Action::none;
}

// Pasted text as it goes into the line: CR LF and a lone CR become LF, a tab becomes a space,
// other control characters are dropped.
std::string pastedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += '\n';
    } else if (c == '\t') {
      out += ' ';
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      out += c;
    }
  }
  return out;
}

// Only white space: such a line is not worth recalling.
bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

// Byte offset of code point `chars` of text (its end when it has fewer).
std::size_t offsetOfChar(std::string_view text, std::size_t chars) {
  std::size_t at = 0;
  for (; chars > 0 && at < text.size(); --chars) at += utf8::decodeAt(text, at).length;
  return at;
}

// Undo keeps this many steps of a line.
constexpr std::size_t kUndoSteps = 200;

}  // namespace

// Back from the cursor to just after the nearest separator (whole characters: a separator may
// be any UTF-8 character).
std::size_t Session::wordStart(std::string_view text, std::size_t cursor) const {
  std::string_view seps = options_.wordSeparators;
  while (cursor > 0) {
    std::size_t prev = utf8::previousCodePoint(text, cursor);
    std::string_view ch = text.substr(prev, cursor - prev);
    for (std::size_t i = 0; i < seps.size(); i += utf8::decodeAt(seps, i).length) {
      if (seps.substr(i, utf8::decodeAt(seps, i).length) == ch) return cursor;
    }
    cursor = prev;
  }
  return 0;
}

Session::Session(Options options, std::vector<std::string> history)
    : options_(std::move(options)) {
  if (options_.joinContinued) {
    history_.reserve(history.size());
    for (const std::string& line : history) record(line);
    dropContinued();
  } else {
    history_ = std::move(history);
  }
  begin();
}

// A line into the recall list: held while it ends in a backslash, then the held lines and this
// one as one entry.
void Session::record(const std::string& line) {
  if (!options_.joinContinued) {
    history_.push_back(line);
    return;
  }
  if (line.ends_with('\\')) {
    continued_.push_back(line);
    return;
  }
  if (continued_.empty()) {
    history_.push_back(line);
    return;
  }
  std::string unit;
  for (const std::string& held : continued_) {
    unit.append(held, 0, held.size() - 1);
    unit += '\n';
  }
  unit += line;
  continued_.clear();
  history_.push_back(std::move(unit));
}

// Held lines that nothing will end stay as they were typed.
void Session::dropContinued() {
  for (std::string& held : continued_) history_.push_back(std::move(held));
  continued_.clear();
}

void Session::begin() {
  buf_ = Buffer();
  line_.clear();
  menu_.close();
  menuStale_ = false;
  recallAt_ = history_.size();
  drafts_.clear();
  search_.reset();
  undo_.clear();
  typing_ = killing_ = afterCtrlX_ = false;
}

const Menu& Session::menu() {
  if (menuStale_) {
    menuStale_ = false;
    openMenu();
  }
  return menu_;
}

void Session::openMenu() {
  menu_.close();
  const std::string& text = buf_.text();
  std::size_t cursor = buf_.cursor();
  wordStart_ = wordStart(text, cursor);
  if (!options_.complete) return;
  Completions found = options_.complete(text, buf_.cursorChars());
  wordStart_ = std::min(std::max(wordStart_, offsetOfChar(text, found.replaceFrom)), cursor);
  if (found.entries.empty()) return;
  base_ = text;
  baseCursor_ = cursor;
  menu_.open(std::move(found.entries), options_.menuRows);
}

void Session::commitPreview() {
  menu_.close();
  menuStale_ = false;
}

// joinUndo: the edit belongs to the undo step before it (characters typed in a row).
void Session::edit(const Edit& e, bool joinUndo) {
  commitPreview();
  if (e.length == 0 && e.replacement.empty()) return;
  if (!joinUndo) pushUndo(buf_.text(), buf_.cursor());
  buf_.apply(e);
  menuStale_ = true;
}

void Session::pushUndo(std::string text, std::size_t cursor) {
  if (undo_.size() == kUndoSteps) undo_.erase(undo_.begin());
  undo_.push_back({std::move(text), cursor});
}

void Session::undo() {
  commitPreview();
  if (undo_.empty()) return;
  buf_ = Buffer(std::move(undo_.back().text));
  buf_.moveTo(undo_.back().cursor);
  undo_.pop_back();
  menuStale_ = true;
}

// Kills one after another (join) make one text for Ctrl-Y: a kill backwards goes in front.
void Session::kill(const Edit& e, bool backward, bool join) {
  std::string piece = buf_.text().substr(e.offset, e.length);
  if (piece.empty()) {
    // nothing killed: the text to yank stays
  } else if (!join) {
    killed_ = std::move(piece);
  } else {
    killed_ = backward ? piece + killed_ : killed_ + piece;
  }
  edit(e);
  killing_ = true;
}

void Session::moveInMenu(bool forward) {
  if (!menu_.isOpen()) {  // stale after an edit, or closed by Escape or a motion: ask again
    menuStale_ = false;
    openMenu();
    if (!menu_.isOpen()) return;
  }
  if (!menu_.selection()) pushUndo(base_, baseCursor_);  // undo takes the preview back
  forward ? menu_.next() : menu_.previous();
  buf_ = Buffer(base_);
  buf_.moveTo(baseCursor_);
  buf_.apply({wordStart_, baseCursor_ - wordStart_, std::string(menu_.selection()->text)});
}

void Session::recall(bool older) {
  commitPreview();
  if (older ? recallAt_ == 0 : recallAt_ >= history_.size()) return;
  drafts_.resize(history_.size() + 1);
  drafts_[recallAt_] = buf_.text();
  recallAt_ = older ? recallAt_ - 1 : recallAt_ + 1;
  const auto& draft = drafts_[recallAt_];
  buf_ = Buffer(draft ? *draft : history_[recallAt_]);
  undo_.clear();  // undo works within one line of the list
}

void Session::replaceLine(std::string text) {
  commitPreview();
  pushUndo(buf_.text(), buf_.cursor());
  buf_ = Buffer(pastedText(text));
  buf_.moveTo(buf_.text().size());
  menuStale_ = true;
}

void Session::remember(const std::string& line) {
  if (!blank(line)) record(line);
}

Session::Outcome Session::submit() {
  commitPreview();
  search_.reset();
  buf_.moveTo(buf_.text().size());
  line_ = buf_.text();
  remember(line_);
  return Outcome::submitted;
}

Session::Outcome Session::feed(const Key& key) {
  if (search_) {
    if (auto outcome = feedSearch(key)) return *outcome;
  }
  if (std::exchange(afterCtrlX_, false) && key.code == KeyCode::ctrlE) {
    commitPreview();
    return Outcome::editExternally;
  }
  if (key.code == KeyCode::ctrlX) {
    afterCtrlX_ = true;
    return Outcome::editing;
  }
  const Action action = actionFor(key.code);
  // Whether this key continues a run of kills or of typed characters.
  const bool killing = killing_, typing = typing_;
  killing_ = typing_ = false;
  switch (action) {
    case Action::none:
      break;
    case Action::insert:
      edit(buf_.insert(key.text), typing);
      typing_ = true;
      break;
    case Action::paste:  // the text goes into the line, lines and all; only Enter enters it
      edit(buf_.insert(pastedText(key.text)));
      break;
    case Action::submit:
      if (menu_.isOpen() && menu_.selection()) {  // Enter takes the highlighted entry
        commitPreview();
        break;
      }
      return submit();
    case Action::menuNext:
      moveInMenu(true);
      break;
    case Action::menuPrevious:
      moveInMenu(false);
      break;
    case Action::up:
    case Action::down:
      if (menu().isOpen()) {
        moveInMenu(action == Action::down);
      } else {
        recall(action == Action::up);
      }
      break;
    case Action::left:
      commitPreview();
      buf_.moveTo(buf_.charLeft());
      break;
    case Action::right:
      if (acceptGhost(false)) break;
      commitPreview();
      buf_.moveTo(buf_.charRight());
      break;
    case Action::home:
      commitPreview();
      buf_.moveTo(0);
      break;
    case Action::end:
      commitPreview();
      buf_.moveTo(buf_.text().size());
      break;
    case Action::wordLeft:
      commitPreview();
      buf_.moveTo(buf_.wordLeft());
      break;
    case Action::wordRight:
      if (acceptGhost(true)) break;
      commitPreview();
      buf_.moveTo(buf_.wordRight());
      break;
    case Action::backspace:
      edit(buf_.deleteBefore(buf_.charLeft()));
      break;
    case Action::deleteOrEnd:
      if (buf_.empty()) return Outcome::endOfInput;
      [[fallthrough]];
    case Action::del:
      edit(buf_.deleteAfter(buf_.charRight()));
      break;
    case Action::killToEnd:
      kill(buf_.deleteAfter(buf_.text().size()), false, killing);
      break;
    case Action::killToStart:
      kill(buf_.deleteBefore(0), true, killing);
      break;
    case Action::killBigWordLeft:
      kill(buf_.deleteBefore(buf_.bigWordLeft()), true, killing);
      break;
    case Action::killWordLeft:
      kill(buf_.deleteBefore(buf_.wordLeft()), true, killing);
      break;
    case Action::killWordRight:
      kill(buf_.deleteAfter(buf_.wordRight()), false, killing);
      break;
    case Action::transpose:
      edit(buf_.transpose());
      break;
    case Action::yank:
      edit(buf_.insert(killed_));
      break;
    case Action::undo:
      undo();
      break;
    case Action::cancel:
      if (menu_.isOpen() && menu_.selection()) {
        buf_ = Buffer(base_);
        buf_.moveTo(baseCursor_);
        if (!undo_.empty()) undo_.pop_back();  // the step the preview pushed
      }
      commitPreview();
      break;
    case Action::interrupt:  // also gives up a query being continued
      dropContinued();
      commitPreview();
      buf_.moveTo(buf_.text().size());
      return Outcome::interrupted;
    case Action::clearScreen:
      return Outcome::clearScreen;
    case Action::search:
      commitPreview();
      search_ = Search{{}, std::nullopt, false, buf_};
      break;
    case Action::suspend:
      return Outcome::suspend;
  }
  return Outcome::editing;
}

std::string_view Session::ghost() {
  if (!options_.historySuggest || search_ || buf_.empty() ||
      buf_.cursor() != buf_.text().size() || menu().isOpen()) {
    return {};
  }
  const std::string& typed = buf_.text();
  for (std::size_t i = history_.size(); i-- > 0;) {
    const std::string& h = history_[i];
    if (h.size() > typed.size() && h.starts_with(typed)) {
      return std::string_view(h).substr(typed.size());
    }
  }
  return {};
}

bool Session::acceptGhost(bool oneWord) {
  std::string_view rest = ghost();
  if (rest.empty()) return false;
  if (oneWord) {
    // Up to the end of the next word: the separators before it, then its characters.
    auto separator = [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b < 0x80 && !(std::isalnum(b) || c == '_');
    };
    std::size_t n = 0;
    while (n < rest.size() && separator(rest[n])) ++n;
    while (n < rest.size() && !separator(rest[n])) ++n;
    rest = rest.substr(0, n);
  }
  edit(buf_.insert(std::string(rest)));
  return true;
}

std::string Session::searchPrompt() const {
  if (!search_) return {};
  return (search_->failed ? "(failed reverse-i-search)'" : "(reverse-i-search)'") + search_->query +
         "': ";
}

// Finds the newest entry at or before `start` holding the query; with skipSame, entries equal
// to the current match are passed over (Ctrl-R again means "an older, different line").
void Session::searchFrom(std::size_t start, bool skipSame) {
  Search& s = *search_;
  std::string current = s.match ? history_[*s.match] : std::string();
  for (std::size_t i = std::min(start, history_.size()); i-- > 0;) {
    if (skipSame && history_[i] == current) continue;
    std::size_t at = history_[i].rfind(s.query);
    if (at != std::string::npos) {
      s.match = i;
      s.failed = false;
      buf_ = Buffer(history_[i]);
      buf_.moveTo(at);
      return;
    }
  }
  s.failed = true;
}

std::optional<Session::Outcome> Session::feedSearch(const Key& key) {
  Search& s = *search_;
  switch (key.code) {
    case KeyCode::character:
      s.query += key.text;
      searchFrom(s.match ? *s.match + 1 : history_.size(), false);
      return Outcome::editing;
    case KeyCode::backspace:
    case KeyCode::ctrlH:
      if (s.query.empty()) return Outcome::editing;
      s.query.resize(utf8::previousCodePoint(s.query, s.query.size()));
      s.match.reset();
      if (s.query.empty()) {
        s.failed = false;
        buf_ = s.saved;
      } else {
        searchFrom(history_.size(), false);
      }
      return Outcome::editing;
    case KeyCode::ctrlR:
      if (!s.query.empty()) searchFrom(s.match ? *s.match : history_.size(), true);
      return Outcome::editing;
    case KeyCode::escape:
    case KeyCode::ctrlG:
    case KeyCode::ctrlC:
      buf_ = s.saved;
      search_.reset();
      if (key.code == KeyCode::ctrlC) return std::nullopt;
      return Outcome::editing;
    default:  // any other key takes the match as the line and then does its usual work
      search_.reset();
      return std::nullopt;
  }
}

}  // namespace korq::lineedit
