#include "shell/suggest.h"

#include <cstring>

#include "shell/text.h"

namespace korq {

const std::vector<Suggestion>& staticSuggestions() {
  static const std::vector<Suggestion> rows = {
      // query-language keywords
      {"AND", "..."},
      {"AS", "..."},
      {"ASC", "..."},
      {"BY", "..."},
      {"DESC", "..."},
      {"FALSE", "..."},
      {"FILL()", "fill default value"},
      {"FILTER", ""},
      {"GROUP", "..."},
      {"LIMIT", "..."},
      {"LINK", "..."},
      {"LINEAR", "..."},
      {"NIL", "..."},
      {"OFFSET", "..."},
      {"OR", "..."},
      {"ORDER", "..."},
      {"PREVIOUS", "..."},
      {"re()", "regex expressionn"},
      {"SLIMIT", "..."},
      {"SOFFSET", "..."},
      {"TRUE", "..."},
      {"tz()", "timezone function"},
      {"WITH", ""},
      // information
      {"INFO", "show token/workspace info"},
      // namespaces
      {"metric::", "metric namespace"},
      {"object::", "object namespace"},
      {"event::", "event namespace"},
      {"logging::", "logging namespace"},
      {"tracing::", "tracing namespace"},
      {"rum::", "RUM namespace"},
      {"M::", "metric namespace"},
      {"O::", "object namespace"},
      {"E::", "event namespace"},
      {"L::", "logging namespace"},
      {"T::", "tracing namespace"},
      {"R::", "RUM namespace"},
      // show functions
      {"show_measurement()", "show all metric names"},
      {"show_field_key()", "show metric fields"},
      {"show_tag_key()", "show metric tags"},
      {"show_tag_value(keyin=[])", "show metric tag values"},
      {"show_object_class()", "show object classes"},
      {"show_object_field()", "show object fields"},
      {"show_logging_source()", "show logging sources"},
      {"show_logging_field()", "show logging fields"},
      {"show_event_source()", "show event sources"},
      {"show_event_field()", "show event fields"},
      {"show_tracing_service()", "show tracing services"},
      {"show_tracing_field()", "show tracing fields"},
      {"show_rum_type()", "show RUM types"},
      {"show_rum_field(rum-type-value)", "show RUM type fields"},
      {"show_security_source()", "show security categories, same as show_security_category()"},
      {"show_security_category()", "show security categories"},
      {"show_security_field()", "show security fields"},
      // aggregate and transform functions
      {"avg()", ""},
      {"bottom()", ""},
      {"count()", ""},
      {"derivative()", ""},
      {"difference()", ""},
      {"distinct()", ""},
      {"first()", ""},
      {"float()", ""},
      {"int()", ""},
      {"last()", ""},
      {"log()", ""},
      {"match()", ""},
      {"max()", ""},
      {"min()", ""},
      {"moving_average()", ""},
      {"non_negative_derivative()", ""},
      {"percent()", ""},
      {"sum()", ""},
      {"top()", ""},
      // namespaced functions
      {"olvenix__krql.CHAIN()", ""},
      {"olvenix__krql.EXEC_EXPR()", ""},
      {"olvenix__krql.EXEC_FORMULA()", ""},
      {"olvenix__krql.ABS()", ""},
      {"olvenix__krql.CUMSUM()", ""},
      {"olvenix__krql.INTEGRAL()", ""},
      {"olvenix__krql.LOG2()", ""},
      {"olvenix__krql.LOG10()", ""},
      {"olvenix__krql.TOP()", ""},
      {"olvenix__krql.BOTTOM()", ""},
      {"olvenix__krql.DIFF()", ""},
      {"olvenix__krql.MIN()", ""},
      {"olvenix__krql.MAX()", ""},
      {"olvenix__krql.AVG()", ""},
      {"olvenix__krql.SUM()", ""},
      {"olvenix__krql.FIRST()", ""},
      {"olvenix__krql.LAST()", ""},
      // shell commands
      {"pretty", "pretty output"},
      {"json", "json output"},
      {"play", "play output"},
      {"speed_play_0.1X", "set play speed 0.1X"},
      {"speed_play_0.5X", "set play speed 0.5X"},
      {"speed_play_1X", "set play speed 1X"},
      {"speed_play_2X", "set play speed 2X"},
      {"speed_play_4X", "set play speed 4X"},
      {"speed_play_8X", "set play speed 8X"},
      {"echo_explain", "echo backend query"},
      {"echo_explain_off", "disable echo backend query"},
      {"disable_nil", "disable show nil values"},
      {"enable_multiple_field", "enable multiple field query"},
      {"disable_multiple_field", "disable multiple field query"},
      {"enable_nil", "show nil values"},
      {"file_output", "copy output to file"},
      {"file_output_off", "disable copy output to file"},
      {"file_output_truncate", "truncate output file"},
      {"clear", "clear suggestion cache"},
      {"version", "show korqcli version"},
      {"exit", "exit korqcli"},
      {"use", "clear USE_xxx"},
      {"use_rum", "use RUM data"},
      {"use_object", "use Object data"},
      {"use_metric", "use Metric data"},
      {"use_logging", "use Logging data"},
      {"use_tracing", "use Tracing data"},
      {"use_event", "use Event data"},
      {"use_security", "use Security data"},
      {"show_workspace", "show workspaces"},
      {"switch_workspace", "switch specified workspace"},
      {"help", "list shell commands"},
      // math functions
      {"abs", "math.abs"},
      {"cumsum", "cumsum"},
      {"log10", "log10"},
      {"log2", "log2"},
      {"non_negative_difference", "positive difference"},
  };
  return rows;
}

SuggestionStore::SuggestionStore() : SuggestionStore(staticSuggestions()) {}

SuggestionStore::SuggestionStore(std::vector<Suggestion> rows) {
  suggestions_.reserve(rows.size());
  for (auto& r : rows) add(std::move(r));
}

void SuggestionStore::add(Suggestion s) {
  upper_.push_back(upperUnicode(s.text));
  suggestions_.push_back(std::move(s));
}

void SuggestionStore::learnName(std::string_view name) {
  auto [it, fresh] = learnedSet_.emplace(name);
  if (fresh) add({*it, "---"});
}

void SuggestionStore::ResetSug() {
  std::vector<Suggestion> kept;
  std::vector<std::string> keptUpper;
  for (std::size_t i = 0; i < suggestions_.size(); ++i) {
    if (learnedSet_.count(suggestions_[i].text)) continue;
    kept.push_back(std::move(suggestions_[i]));
    keptUpper.push_back(std::move(upper_[i]));
  }
  suggestions_ = std::move(kept);
  upper_ = std::move(keptUpper);
  learnedSet_.clear();
}

namespace {

// Length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
std::size_t seqLength(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

// Whether every character of word occurs in text in the same order. Both are UTF-8: a
// character's bytes can only match at the start of a character of text, so matching byte
// sequences is matching characters.
bool subsequence(std::string_view word, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (std::size_t i = 0; i < word.size();) {
    std::size_t n = std::min(seqLength(static_cast<unsigned char>(word[i])), word.size() - i);
    if (n == 1) {
      p = static_cast<const char*>(std::memchr(p, word[i], static_cast<std::size_t>(end - p)));
      if (!p) return false;
      ++p;
    } else {
      std::string_view rest(p, static_cast<std::size_t>(end - p));
      std::size_t at = rest.find(word.substr(i, n));
      if (at == std::string_view::npos) return false;
      p += at + n;
    }
    i += n;
  }
  return true;
}

// The length of a namespace prefix ("M::", "o::", ... the seven letters of the use_*
// commands) at the start of word, or 0.
std::size_t namespacePrefix(std::string_view word) {
  static constexpr std::string_view kLetters = "MOELTRSmoeltrs";
  bool prefixed = word.size() >= 3 && word.substr(1, 2) == "::" &&
                  kLetters.find(word[0]) != std::string_view::npos;
  return prefixed ? 3 : 0;
}

}  // namespace

std::vector<const Suggestion*> SuggestionStore::Complete(std::string_view beforeCursor,
                                                         std::size_t* replaceFrom) const {
  std::vector<const Suggestion*> out;
  std::size_t space = beforeCursor.rfind(' ');
  std::size_t start = space == std::string_view::npos ? 0 : space + 1;
  start += namespacePrefix(beforeCursor.substr(start));
  if (replaceFrom) *replaceFrom = start;
  std::string_view word = beforeCursor.substr(start);
  if (word.empty()) return out;
  const std::string upper = upperUnicode(word);
  // Entries that start with the word first, then the other matches, each in list order.
  std::vector<const Suggestion*> others;
  for (std::size_t i = 0; i < suggestions_.size(); ++i) {
    if (upper_[i].starts_with(upper)) {
      out.push_back(&suggestions_[i]);
    } else if (subsequence(upper, upper_[i])) {
      others.push_back(&suggestions_[i]);
    }
  }
  out.insert(out.end(), others.begin(), others.end());
  return out;
}

}  // namespace korq
