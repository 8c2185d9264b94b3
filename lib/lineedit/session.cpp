#include "lib/lineedit/session.h"

#include "lib/lineedit/utf8.h"

namespace korq::lineedit {
namespace {

// clang-format off
enum class Action {
  none, insert, paste, submit, menuNext, menuPrevious, up, down, left, right, home, end,
  wordLeft, wordRight, backspace, del, deleteOrEnd, killToEnd, killToStart, killBigWordLeft,
  killWordLeft, killWordRight, transpose, yank, cancel, interrupt, clearScreen, search,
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
    {KeyCode::ctrlR, Action::search},
};
// clang-format on

Action actionFor(KeyCode key) {
  for (const Binding& b : kBindings) {
    if (b.key == key) return b.action;
  }
  return Action::none;
}

// Pasted text as lines: CR LF and lone CR end lines like LF, a tab becomes a space, other
// control characters are dropped.
std::vector<std::string> pastedLines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else if (c == '\t') {
      lines.back() += ' ';
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      lines.back() += c;
    }
  }
  return lines;
}

}  // namespace

// Back from the cursor to just after the nearest separator (whole characters: a separator may
// be any UTF-8 character).
std::size_t Session::wordStart(std::string_view text, std::size_t cursor) const {
  std::string_view seps = options_.wordSeparators;
  while (cursor > 0) {
    std::size_t prev = previousCodePoint(text, cursor);
    std::string_view ch = text.substr(prev, cursor - prev);
    for (std::size_t i = 0; i < seps.size(); i += decodeAt(seps, i).length) {
      if (seps.substr(i, decodeAt(seps, i).length) == ch) return cursor;
    }
    cursor = prev;
  }
  return 0;
}

Session::Session(Options options, std::vector<std::string> history)
    : options_(std::move(options)), history_(std::move(history)) {
  begin();
}

void Session::begin() {
  buf_ = Buffer(std::move(draft_));
  draft_.clear();
  line_.clear();
  menu_.close();
  menuStale_ = !buf_.empty();
  recallAt_ = history_.size();
  drafts_.clear();
  search_.reset();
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
  std::vector<Suggestion> entries = options_.complete(text, buf_.cursorChars());
  if (entries.empty()) return;
  base_ = text;
  baseCursor_ = cursor;
  menu_.open(std::move(entries), options_.menuRows);
}

void Session::commitPreview() {
  menu_.close();
  menuStale_ = false;
}

void Session::edit(const Edit& e) {
  commitPreview();
  buf_.apply(e);
  menuStale_ = true;
}

void Session::kill(const Edit& e) {
  if (e.length > 0) killed_ = buf_.text().substr(e.offset, e.length);
  edit(e);
}

void Session::moveInMenu(bool forward) {
  if (!menu_.isOpen()) {  // stale after an edit, or closed by Escape or a motion: ask again
    menuStale_ = false;
    openMenu();
    if (!menu_.isOpen()) return;
  }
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
}

void Session::remember(const std::string& line) {
  if (!line.empty()) history_.push_back(line);
}

Session::Outcome Session::submit() {
  commitPreview();
  search_.reset();
  buf_.moveTo(buf_.text().size());
  line_ = buf_.text();
  remember(line_);
  return Outcome::submitted;
}

// The first pasted line goes into the line being edited and is entered; the complete lines
// after it are handed out as if typed; an unfinished last line waits in the next prompt.
Session::Outcome Session::paste(std::string_view text) {
  std::vector<std::string> lines = pastedLines(text);
  edit(buf_.insert(lines.front()));
  if (lines.size() == 1) return Outcome::editing;
  queued_.insert(queued_.end(), lines.begin() + 1, lines.end() - 1);
  draft_ = lines.back();
  return submit();
}

std::string Session::takeQueuedLine() {
  std::string line = std::move(queued_.front());
  queued_.pop_front();
  remember(line);
  return line;
}

Session::Outcome Session::feed(const Key& key) {
  if (search_) {
    if (auto outcome = feedSearch(key)) return *outcome;
  }
  const Action action = actionFor(key.code);
  switch (action) {
    case Action::none:
      break;
    case Action::insert:
      edit(buf_.insert(key.text));
      break;
    case Action::paste:
      return paste(key.text);
    case Action::submit:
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
      kill(buf_.deleteAfter(buf_.text().size()));
      break;
    case Action::killToStart:
      kill(buf_.deleteBefore(0));
      break;
    case Action::killBigWordLeft:
      kill(buf_.deleteBefore(buf_.bigWordLeft()));
      break;
    case Action::killWordLeft:
      kill(buf_.deleteBefore(buf_.wordLeft()));
      break;
    case Action::killWordRight:
      kill(buf_.deleteAfter(buf_.wordRight()));
      break;
    case Action::transpose:
      edit(buf_.transpose());
      break;
    case Action::yank:
      edit(buf_.insert(killed_));
      break;
    case Action::cancel:
      if (menu_.isOpen() && menu_.selection()) {
        buf_ = Buffer(base_);
        buf_.moveTo(baseCursor_);
      }
      commitPreview();
      break;
    case Action::interrupt:
      commitPreview();
      buf_.moveTo(buf_.text().size());
      return Outcome::interrupted;
    case Action::clearScreen:
      return Outcome::clearScreen;
    case Action::search:
      commitPreview();
      search_ = Search{{}, std::nullopt, false, buf_};
      break;
  }
  return Outcome::editing;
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
      s.query.resize(previousCodePoint(s.query, s.query.size()));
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
