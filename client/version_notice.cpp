/*
 * Prints the version banner, then reports how the release manifest compares: a failure, a
 * differing version with its download command, or nothing. One showVersionInfo sends the request
 * itself after the banner; the other collects, through wait(), the outcome of a request that
 * VersionCheck sent from its own thread. Both end in showNotice.
 */
#include "build_info.h"
#include "client/client.h"
#include "client/version.h"
#include "util/visible.h"
#include "wire/wire.h"

namespace korq {

namespace {

// Without a time limit of its own: the manifest transport's short one holds.
http::Request manifestRequest(std::string_view releaseBaseURL) {
  return {.method = "GET",
          .url = std::string(releaseBaseURL) + manifestPath,
          .body = "",
          .bodyLimit = http::kSmallBodyLimit};
}

// The update notice for the outcome of the manifest fetch.
void showNotice(OutputSink& sink, const Result<http::Response>& out,
                std::string_view releaseBaseURL) {
  if (!out) {
    sink.outputColor("Get online version failed:\n%s\n", ansi::kRed, visible(out.error()));
    return;
  }
  auto read = readVersionManifest(out->body);
  if (!read) {
    std::string err = read.error();
    const long status = out->status;
    // The status is added only when the body can't be read as a manifest: an unreadable 404 reply
    // gives "HTTP 404 Not Found: " and the read error.
    if (status / 100 != 2) err = http::statusLine(status) + ": " + err;
    sink.outputColor("Get online version failed:\n%s\n", ansi::kRed, visible(err));
    return;
  }
  const VersionManifest& m = *read;
  // Only equality is tested, not which version is newer.
  if (m.version == build::version) return;
  sink.outputColor("New version: %s (release at %s)\n", ansi::kYellow,
                   quoteExcerpt(m.version, Breaks::escape),
                   quoteExcerpt(m.buildAt, Breaks::escape));
  sink.outputColor("\nDownloading:\n\n\twget %s -O %s\n\n", ansi::kYellow,
                   std::string(releaseBaseURL) + downloadPath, downloadFile);
}

}  // namespace

void showVersionInfo(OutputSink& sink, http::Transport& manifestClient,
                     std::string_view releaseBaseURL) {
  sink.output("%s", versionBanner());
  sink.flush();  // the banner shows while the release server is asked
  showNotice(sink, manifestClient.send(manifestRequest(releaseBaseURL)), releaseBaseURL);
}

VersionCheck::VersionCheck(std::unique_ptr<http::Transport> manifestClient,
                           std::string releaseBaseURL)
    : client_(std::move(manifestClient)), base_(std::move(releaseBaseURL)) {
  // Started in the body, once client_ and base_ are set, because the thread uses both. outcome_
  // belongs to the thread until it is joined.
  thread_ = std::thread([this] { outcome_ = client_->send(manifestRequest(base_)); });
}

VersionCheck::~VersionCheck() {
  // Destroying a joinable std::thread ends the process, so an uncollected fetch is cancelled and
  // joined; after wait() nothing is left to do.
  if (thread_.joinable()) {
    client_->requestCancel();
    thread_.join();
  }
}

Result<http::Response> VersionCheck::wait() {
  if (thread_.joinable()) thread_.join();
  // Moves the outcome out, so it can be collected only once.
  return std::move(outcome_);
}

void showVersionInfo(OutputSink& sink, VersionCheck& check) {
  sink.output("%s", versionBanner());
  sink.flush();  // the banner shows while the release server is still answering
  showNotice(sink, check.wait(), check.releaseBaseURL());
}

}  // namespace korq
