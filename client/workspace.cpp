/*
 * Checks the current workspace's token with the service, switches between the configured
 * workspaces and prints them, with the token masked. The current workspace is shared state in
 * ctx.cfg: checkToken and showInfo read it through curWS(), so switchWorkspace has to select the
 * new one before checking it, and selects the previous one again when the check fails.
 */
#include "client/client.h"
#include "util/visible.h"
#include "wire/wire.h"

namespace korq {

std::string maskToken(std::string_view token) {
  constexpr std::size_t kShown = 4;
  constexpr std::size_t kShortest = 12;  // below this, not even the first bytes are shown
  std::string out;
  // A 12-byte token shows its first 4 bytes and the stars, an 11-byte one the stars alone. The
  // number of stars is fixed, so it doesn't give away the length.
  if (token.size() >= kShortest) out = visible(token.substr(0, kShown));
  return out + "*******";
}

Status checkToken(ClientContext& ctx) {
  const Workspace& ws = *ctx.cfg.curWS();
  auto url = http::endpointURL(ws.baseURL, "/v1/check/clitoken");
  if (!url) {
    ctx.log.error(url.error());
    return url.status();
  }
  ctx.sink.flush();  // everything printed so far shows while the check runs
  // The configured time limit, already checked by the load, holds for the check too.
  auto out = ctx.queryClient.send({.method = "POST",
                                   .url = std::move(*url),
                                   .body = tokenCheckBody(ws.wsid, ws.token),
                                   .bodyLimit = http::kSmallBodyLimit,
                                   .timeout = ctx.cfg.timeout});
  if (!out) {
    std::string fault = visible(out.error());
    ctx.log.error(fault);
    ctx.sink.outputColor("%s\n", ansi::kRed, fault);
    return fail(fault);
  }
  const http::Response& resp = *out;
  // Any 2xx status accepts the token; the body isn't read.
  if (resp.status / 100 == 2) return {};
  auto message = readTokenErrorMessage(resp.body);
  if (!message) {
    // Not the service's error reply: the status says what the body does not.
    std::string fault = http::statusLine(resp.status) + ": " + visible(message.error());
    ctx.log.error(fault);
    ctx.sink.outputColor("json parse failed: %s: %s\n", ansi::kRed, fault, quoteExcerpt(resp.body));
    return fail(fault);
  }
  // The service's own message is printed here, while the returned text names the workspace and the
  // masked token for the caller to show.
  ctx.sink.outputColor("%s\n", ansi::kRed, quoteExcerpt(*message));
  return fail("invalid token or namespace on " + visible(ws.desc) + ": " + visible(ws.wsid) +
              " <> " + maskToken(ws.token));
}

void switchWorkspace(ClientContext& ctx, std::string_view name) {
  // The size of the list stands for "not found". When names repeat, the first match wins.
  std::size_t found = ctx.cfg.workspaces.size();
  for (std::size_t i = 0; i < ctx.cfg.workspaces.size(); ++i) {
    if (ctx.cfg.workspaces[i].desc == name) {
      found = i;
      break;
    }
  }
  if (found == ctx.cfg.workspaces.size()) {
    ctx.sink.outputColor("namespace %s not found\n", ansi::kRed, visible(name));
    return;
  }
  // Kept as an index, which selectWorkspace() takes, and worked out before the selection changes.
  // The subtraction holds only while curWS() points into workspaces.
  std::size_t previous = static_cast<std::size_t>(ctx.cfg.curWS() - ctx.cfg.workspaces.data());
  ctx.cfg.selectWorkspace(found);
  // The token is resolved first because checkToken sends ws.token; if resolving fails, no request
  // goes out.
  Status checked = resolveToken(ctx.cfg, found, nullptr);
  if (!checked) {
    ctx.log.error(checked.error());
  } else {
    checked = checkToken(ctx);
  }
  if (!checked) {
    ctx.sink.outputColor("check token on %s failed:\n%s\n\n", ansi::kRed, visible(name),
                         checked.error());
    ctx.sink.outputColor("namespace not switched!\n", ansi::kRed);
    ctx.cfg.selectWorkspace(previous);
    return;
  }
  ctx.sink.outputColor("namespace switch to %s\n", ansi::kYellow, visible(name));
}

void showWorkspace(ClientContext& ctx) {
  for (const Workspace& ws : ctx.cfg.workspaces) {
    ctx.sink.output("%s\n", visible(ws.desc));
    if (ctx.views.view.learnName) ctx.views.view.learnName(ws.desc, "workspace");
  }
}

void showInfo(ClientContext& ctx) {
  const Workspace& ws = *ctx.cfg.curWS();
  std::string text = fmt::sprintf(
      "\n       name: %s\n  workspace: %s\n       host: %s\n      token: %s\n", visible(ws.desc),
      visible(ws.wsid), visible(maskedURL(ws.baseURL)), maskToken(ws.token));
  ctx.sink.output("%s\n", text);
}

}  // namespace korq
