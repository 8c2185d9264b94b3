#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/query_settings.h"
#include "config/config.h"
#include "logger/logger.h"
#include "present/sink.h"
#include "present/view_settings.h"
#include "shell/history.h"
#include "shell/suggest.h"
#include "watch/command.h"

namespace korq {

// The operations of other layers that shell commands call.
struct ShellOps {
  std::function<bool(const std::string& query)> query;  // run a complete query; false: failed
  std::function<void()> info;                           // the current workspace, token masked
  std::function<void()> version;                        // banner and update notice
  std::function<void()> showWorkspace;
  std::function<void(std::string_view name)> switchWorkspace;
  // Runs a complete query again and again as plan says; false: its last run failed.
  std::function<bool(const watch::WatchPlan& plan, const std::string& query)> watch;
  std::function<void(int status)> exit;  // ends the process (after "Bye!" and the history)
  std::function<void()> edit;  // the last query in a text editor; null: not at a terminal
};

// The line interpreter: tidies each entered line, records it, runs shell commands and
// collects query lines (a trailing backslash continues a query on the next line).
class Shell {
 public:
  Shell(Config& cfg, QuerySettings& query, ViewSettings& view, OutputSink& sink,
        const log::Logger& log, SuggestionStore& suggestions, History& history, ShellOps ops);

  // False when the line completed a query and that query failed.
  bool run(std::string_view line);

  // What the command "edit" does (the interactive prompt sets it).
  void setEditOp(std::function<void()> edit) { ops_.edit = std::move(edit); }

  // Drops the lines of an unfinished multi-line query (Ctrl+C at the continuation prompt).
  void dropPending() { pending_.clear(); }

  // "> " while a query is being continued, else "korq-<workspace name> > ".
  std::string livePrompt() const;

  const std::vector<std::string>& pendingLines() const { return pending_; }

  // The command names, upper case, in table order.
  static std::vector<std::string_view> commandNames();

  // What "help" prints: every command with its completion description, in the order of the
  // suggestion table.
  static std::string helpText();

 private:
  struct Command;
  static const std::vector<Command>& commands();

  Config& cfg_;
  QuerySettings& query_;
  ViewSettings& view_;
  OutputSink& sink_;
  const log::Logger& log_;
  SuggestionStore& suggestions_;
  History& history_;
  ShellOps ops_;
  std::vector<std::string> pending_;
  std::string lastQuery_;  // the last query sent, for a watch without one
  bool commandOk_ = true;  // false: the command just run failed (a watch's last run)
};

}  // namespace korq
