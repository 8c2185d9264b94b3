#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "client/http.h"
#include "client/query_settings.h"
#include "config/config.h"
#include "logger/logger.h"
#include "present/sink.h"
#include "view/show.h"

namespace korq {

// What the query service client uses of the process state.
struct ClientContext {
  Config& cfg;
  QuerySettings& query;
  OutputSink& sink;
  http::Transport& queryClient;
  const log::Logger& log;  // the client logger
  ShowContext& views;
};

// Runs one query: adds the namespace prefix, posts it to the current workspace and shows
// the reply or the service's error. Every failure is printed in red and logged. False when
// the query failed: no reply (transport failure, time limit, cancel), an error reply, or a
// reply that cannot be read.
bool doQuery(ClientContext& ctx, const std::string& query);

// One query sent and its reply taken, nothing shown: the first half of doQuery, for a caller
// that shows the outcome its own way (a watch).
struct Fetched {
  std::string sent;  // the query as sent, with the namespace prefix
  bool ok = false;   // a 2xx reply: body holds it
  std::string body;
  // Otherwise what failed, as doQuery shows it: the transport's failure, the service's error
  // reply ("[code] message", or the reply indented in the json view) or an unreadable one.
  // Empty when nothing is to be shown (logged only).
  std::string failure;
};
Fetched fetchQuery(ClientContext& ctx, const std::string& query);

// The query with the namespace prefix, unless it names its namespace itself or is a show_
// function.
std::string prefixedQuery(const QuerySettings& settings, const std::string& query);

// The most a query file (-source) may hold. KRQL queries are lines of text; a file beyond
// this is a mistake (a device, a log, an endless pipe) and is refused before anything is
// sent or held in memory.
inline constexpr std::size_t kMaxQueryFileBytes = std::size_t(1) << 20;

// Asks the service whether the current workspace's identifier and token belong together,
// within the configured time limit (cfg.timeout). Fails with the reason they do not.
Status checkToken(ClientContext& ctx);

// Makes the first workspace named name current once its token is accepted.
void switchWorkspace(ClientContext& ctx, std::string_view name);

// Lists the workspace names and learns them as suggestions.
void showWorkspace(ClientContext& ctx);

// The current workspace with its token masked.
void showInfo(ClientContext& ctx);

// A token as it is ever shown: its first four bytes followed by "*******", or "*******"
// alone for a token shorter than 12 bytes, which four bytes would give away too much of.
std::string maskToken(std::string_view token);

// Prints the banner, then fetches the release manifest below releaseBaseURL and prints the
// update notice when it names another version.
void showVersionInfo(OutputSink& sink, http::Transport& manifestClient,
                     std::string_view releaseBaseURL);

// The release manifest fetched on a thread of its own, with a client of its own, while
// start-up goes on (the token check): start-up then takes the longer of the two, not their
// sum. The thread only fetches; everything is printed by the caller of showVersionInfo.
class VersionCheck {
 public:
  // Starts the fetch below releaseBaseURL.
  VersionCheck(std::unique_ptr<http::Transport> manifestClient, std::string releaseBaseURL);
  // Stops a fetch still running and waits for its thread.
  ~VersionCheck();
  VersionCheck(const VersionCheck&) = delete;
  VersionCheck& operator=(const VersionCheck&) = delete;

  // Waits for the fetch to end; its outcome (once).
  Result<http::Response> wait();
  const std::string& releaseBaseURL() const { return base_; }

 private:
  std::unique_ptr<http::Transport> client_;
  std::string base_;
  Result<http::Response> outcome_ = fail("not fetched");  // set by the fetch thread
  std::thread thread_;
};

// Prints the banner, then waits for the started check and prints its update notice.
void showVersionInfo(OutputSink& sink, VersionCheck& check);

}  // namespace korq
