#include "client/client.h"
#include "util/ascii.h"
#include "util/visible.h"
#include "wire/wire.h"

namespace korq {

namespace {

bool startsWithShow(std::string_view q) { return ascii::startsWithFold(q, "show_"); }

// "X::" where X is the letter of one of the seven namespaces, in any letter case.
bool startsWithNamespace(std::string_view q) {
  static constexpr std::string_view kLetters = "MOELTRS";
  return q.size() >= 3 && q.substr(1, 2) == "::" &&
         kLetters.find(ascii::toUpper(q[0])) != std::string_view::npos;
}

Fetched failed(ClientContext& ctx, Fetched f, std::string text, bool logged) {
  if (logged) ctx.log.error(text);
  f.failure = std::move(text);
  return f;
}

}  // namespace

std::string prefixedQuery(const QuerySettings& settings, const std::string& query) {
  // A query that names its namespace itself keeps it: the prefix is not added twice.
  return startsWithShow(query) || startsWithNamespace(query) ? query : settings.queryPrefix + query;
}

Fetched fetchQuery(ClientContext& ctx, const std::string& query) {
  ctx.log.debugf("query %s", query);
  Fetched f;
  f.sent = prefixedQuery(ctx.query, query);

  const Workspace& ws = *ctx.cfg.curWS();
  std::string body = queryRequestBody(ws.wsid, ctx.query.echoExplain, ctx.cfg.apiOptions, f.sent);
  ctx.log.debugf("query: %s", body);

  auto url = http::endpointURL(ws.baseURL, "/v1/query");
  if (!url) {
    ctx.log.error(url.error());
    return f;
  }
  ctx.log.debugf("query %s...", body);
  ctx.sink.flush();  // everything printed so far shows while the query runs
  auto out = ctx.queryClient.send({.method = "POST",
                                   .url = std::move(*url),
                                   .body = std::move(body),
                                   .bodyLimit = http::kQueryBodyLimit,
                                   .timeout = ctx.cfg.timeout});
  if (!out) return failed(ctx, std::move(f), visible(out.error()), true);

  http::Response& resp = *out;
  ctx.log.debugf("body: %s", resp.body);
  if (resp.status / 100 == 2) {
    f.ok = true;
    f.body = std::move(resp.body);
    return f;
  }
  auto read = readQueryErrorReply(resp.body);
  if (!read) {
    // Not the service's error reply (a proxy's page, a redirect): the status says more.
    return failed(ctx, std::move(f), http::statusLine(resp.status) + ": " + visible(read.error()),
                  true);
  }
  const QueryErrorReply& reply = *read;
  if (ctx.views.view.settings.outputMode == OutputMode::json) {
    return failed(ctx, std::move(f), indentedErrorReply(reply), false);
  }
  return failed(ctx, std::move(f),
                fmt::sprintf("[%s] %s", quoteExcerpt(reply.errorCode, Breaks::escape),
                             quoteExcerpt(reply.message)),
                false);
}

bool doQuery(ClientContext& ctx, const std::string& query) {
  Fetched f = fetchQuery(ctx, query);
  if (f.ok) return show(ctx.views, std::move(f.body));
  if (!f.failure.empty()) ctx.sink.outputColor("%s\n", ansi::kRed, f.failure);
  return false;
}

}  // namespace korq
