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

bool fail(ClientContext& ctx, const std::string& text) {
  ctx.log.error(text);
  ctx.sink.outputColor("%s\n", ansi::kRed, text);
  return false;
}

}  // namespace

bool doQuery(ClientContext& ctx, const std::string& query) {
  ctx.log.debugf("query %s", query);
  // A query that names its namespace itself keeps it: the prefix is not added twice.
  const std::string sent =
      startsWithShow(query) || startsWithNamespace(query) ? query : ctx.query.queryPrefix + query;

  const Workspace& ws = *ctx.cfg.curWS();
  std::string body = queryRequestBody(ws.wsid, ctx.query.echoExplain, ctx.cfg.apiOptions, sent);
  ctx.log.debugf("query: %s", body);

  auto url = http::endpointURL(ws.baseURL, "/v1/query");
  if (!url) {
    ctx.log.error(url.error());
    return false;
  }
  ctx.log.debugf("query %s...", body);
  ctx.sink.flush();  // everything printed so far shows while the query runs
  auto out = ctx.queryClient.send({.method = "POST",
                                   .url = std::move(*url),
                                   .body = std::move(body),
                                   .bodyLimit = http::kQueryBodyLimit,
                                   .timeout = ctx.cfg.timeout});
  if (!out) return fail(ctx, visible(out.error()));

  http::Response& resp = *out;
  ctx.log.debugf("body: %s", resp.body);
  if (resp.status / 100 == 2) {
    return show(ctx.views, std::move(resp.body));
  }
  auto read = readQueryErrorReply(resp.body);
  if (!read) {
    // Not the service's error reply (a proxy's page, a redirect): the status says more.
    return fail(ctx, http::statusLine(resp.status) + ": " + visible(read.error()));
  }
  const QueryErrorReply& reply = *read;
  if (ctx.views.view.settings.outputMode == OutputMode::json) {
    ctx.sink.outputColor("%s\n", ansi::kRed, indentedErrorReply(reply));
  } else {
    ctx.sink.outputColor("[%s] %s\n", ansi::kRed, quoteExcerpt(reply.errorCode, Breaks::escape),
                         quoteExcerpt(reply.message));
  }
  return false;
}

}  // namespace korq
