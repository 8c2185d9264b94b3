#include "build_info.h"
#include "client/client.h"
#include "client/version.h"
#include "util/visible.h"
#include "wire/wire.h"

namespace korq {

namespace {

http::Request manifestRequest(std::string_view releaseBaseURL) {
  return {"GET", std::string(releaseBaseURL) + manifestPath, "", http::kSmallBodyLimit};
}

// The update notice for the outcome of the manifest fetch.
void showNotice(OutputSink& sink, const http::Outcome& out, std::string_view releaseBaseURL) {
  if (!out.ok()) {
    sink.outputColor("Get online version failed:\n%s\n", 31, visible(out.error));
    return;
  }
  VersionManifest m;
  std::string err;
  if (!readVersionManifest(out.response->body, m, &err)) {
    const long status = out.response->status;
    if (status / 100 != 2) err = http::statusLine(status) + ": " + err;
    sink.outputColor("Get online version failed:\n%s\n", 31, visible(err));
    return;
  }
  if (m.Version == build::version) return;
  sink.outputColor("New version: %s (release at %s)\n", 33, quoteExcerpt(m.Version, Breaks::escape),
                   quoteExcerpt(m.BuildAt, Breaks::escape));
  sink.outputColor("\nDownloading:\n\n\twget %s -O %s\n\n", 33,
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
  thread_ = std::thread([this] { outcome_ = client_->send(manifestRequest(base_)); });
}

VersionCheck::~VersionCheck() {
  if (thread_.joinable()) {
    client_->requestCancel();
    thread_.join();
  }
}

http::Outcome VersionCheck::wait() {
  if (thread_.joinable()) thread_.join();
  return std::move(outcome_);
}

void showVersionInfo(OutputSink& sink, VersionCheck& check) {
  sink.output("%s", versionBanner());
  sink.flush();  // the banner shows while the release server is still answering
  showNotice(sink, check.wait(), check.releaseBaseURL());
}

}  // namespace korq
