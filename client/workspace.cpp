#include "client/client.h"
#include "util/visible.h"
#include "wire/wire.h"

namespace korq {

std::string maskToken(std::string_view token) {
  constexpr std::size_t kShown = 4;
  constexpr std::size_t kShortest = 12;  // below this, not even the first bytes are shown
  std::string out;
  if (token.size() >= kShortest) out = visible(token.substr(0, kShown));
  return out + "*******";
}

std::optional<std::string> checkToken(ClientContext& ctx) {
  const Workspace& ws = *ctx.cfg.curWS();
  auto url = http::endpointURL(ws.baseURL, "/v1/check/clitoken");
  if (!url.ok()) {
    ctx.log.error(url.error);
    return url.error;
  }
  ctx.sink.flush();  // everything printed so far shows while the check runs
  // The configured time limit, already checked by the load, holds for the check too.
  ctx.queryClient.setTimeout(ctx.cfg.timeout);
  http::Outcome out = ctx.queryClient.send(
      {"POST", url.url, tokenCheckBody(ws.Wsid, ws.Token), http::kSmallBodyLimit});
  if (!out.ok()) {
    std::string fault = visible(out.error);
    ctx.log.error(fault);
    ctx.sink.outputColor("%s\n", 31, fault);
    return fault;
  }
  const http::Response& resp = *out.response;
  if (resp.status / 100 == 2) return std::nullopt;
  std::string message, err;
  if (!readTokenErrorMessage(resp.body, message, &err)) {
    // Not the service's error reply: the status says what the body does not.
    std::string fault = http::statusLine(resp.status) + ": " + visible(err);
    ctx.log.error(fault);
    ctx.sink.outputColor("json parse failed: %s: %s\n", 31, fault, quoteExcerpt(resp.body));
    return fault;
  }
  ctx.sink.outputColor("%s\n", 31, quoteExcerpt(message));
  return "invalid token or namespace on " + visible(ws.Desc) + ": " + visible(ws.Wsid) + " <> " +
         maskToken(ws.Token);
}

void switchWorkspace(ClientContext& ctx, std::string_view name) {
  std::size_t found = ctx.cfg.WSs.size();
  for (std::size_t i = 0; i < ctx.cfg.WSs.size(); ++i) {
    if (ctx.cfg.WSs[i].Desc == name) {
      found = i;
      break;
    }
  }
  if (found == ctx.cfg.WSs.size()) {
    ctx.sink.outputColor("namespace %s not found\n", 31, name);
    return;
  }
  std::size_t previous = static_cast<std::size_t>(ctx.cfg.curWS() - ctx.cfg.WSs.data());
  ctx.cfg.setCurWS(found);
  if (auto fault = checkToken(ctx)) {
    ctx.sink.outputColor("check token on %s failed:\n%s\n\n", 31, name, *fault);
    ctx.sink.outputColor("namespace not switched!\n", 31);
    ctx.cfg.setCurWS(previous);
    return;
  }
  ctx.sink.outputColor("namespace switch to %s\n", 33, name);
}

void showWorkspace(ClientContext& ctx) {
  for (const Workspace& ws : ctx.cfg.WSs) {
    ctx.sink.output("%s\n", visible(ws.Desc));
    if (ctx.views.learnName) ctx.views.learnName(ws.Desc);
  }
}

void showInfo(ClientContext& ctx) {
  const Workspace& ws = *ctx.cfg.curWS();
  std::string text =
      fmt::sprintf("\n       name: %s\n  workspace: %s\n       host: %s\n      token: %s\n",
                   visible(ws.Desc), visible(ws.Wsid), visible(ws.baseURL), maskToken(ws.Token));
  ctx.sink.output("%s\n", text);
}

}  // namespace korq
