#include "build_info.h"
#include "client/client.h"
#include "client/version.h"
#include "client/wire.h"
#include "util/visible.h"

namespace korq {

void showVersionInfo(OutputSink& sink, http::Transport& manifestClient,
                     std::string_view releaseBaseURL) {
  sink.output("%s", versionBanner());
  sink.flush();  // the banner shows while the release server is asked
  std::string base(releaseBaseURL);
  http::Outcome out = manifestClient.send({"GET", base + manifestPath, "", http::kSmallBodyLimit});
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
  sink.outputColor("\nDownloading:\n\n\twget %s -O %s\n\n", 33, base + downloadPath, downloadFile);
}

}  // namespace korq
