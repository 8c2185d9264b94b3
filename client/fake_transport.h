#pragma once
// A scripted Transport for unit tests: replays queued outcomes in order and records every
// request, every time limit set and every cancel request. A scripted body beyond the
// request's limit fails the way the real transport fails.
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/http.h"
#include "util/ascii.h"

namespace korq::http {

class FakeTransport final : public Transport {
 public:
  // Queue the outcome of the next unanswered send().
  FakeTransport& reply(long status, std::string body) {
    Outcome o;
    o.response = Response{status, std::move(body)};
    outcomes_.push_back(std::move(o));
    return *this;
  }
  FakeTransport& fail(std::string error) {
    Outcome o;
    o.error = std::move(error);
    outcomes_.push_back(std::move(o));
    return *this;
  }
  // The outcome the real transport gives when requestCancel() stops an exchange.
  FakeTransport& cancelled() {
    Outcome o;
    o.cancelled = true;
    o.error = "query cancelled";
    outcomes_.push_back(std::move(o));
    return *this;
  }

  // Runs inside send(), after the request is recorded and before the outcome is taken,
  // e.g. to call requestCancel() as a signal handler would.
  std::function<void(const Request&)> onSend;

  Outcome send(const Request& req) override {
    requests_.push_back(req);
    limitsAtSend_.push_back(limit_);
    if (onSend) onSend(req);
    if (outcomes_.empty()) {
      Outcome o;
      o.error = "FakeTransport: no scripted outcome for " + req.method + " " + req.url;
      return o;
    }
    Outcome o = std::move(outcomes_.front());
    outcomes_.pop_front();
    if (o.response && o.response->body.size() > req.bodyLimit) {
      // As the real transport ends an exchange whose body outgrows the request's limit.
      std::string word = req.method;
      for (std::size_t i = 1; i < word.size(); ++i) word[i] = ascii::toLower(word[i]);
      o.response.reset();
      o.error = word + " \"" + req.url + "\": " + bodyLimitText(req.bodyLimit);
    }
    return o;
  }

  void setTimeout(std::chrono::nanoseconds limit) override {
    limit_ = limit;
    limitsSet_.push_back(limit);
  }
  std::chrono::nanoseconds timeout() const override { return limit_; }
  void requestCancel() override { ++cancelRequests_; }

  // Every request sent, in order.
  const std::vector<Request>& requests() const { return requests_; }
  // The time limit in force at each send(), parallel to requests().
  const std::vector<std::chrono::nanoseconds>& limitsAtSend() const { return limitsAtSend_; }
  // Every value passed to setTimeout(), in order.
  const std::vector<std::chrono::nanoseconds>& timeoutsSet() const { return limitsSet_; }
  int cancelRequests() const { return cancelRequests_; }
  // Scripted outcomes not used yet.
  std::size_t pending() const { return outcomes_.size(); }

 private:
  std::deque<Outcome> outcomes_;
  std::vector<Request> requests_;
  std::vector<std::chrono::nanoseconds> limitsAtSend_;
  std::vector<std::chrono::nanoseconds> limitsSet_;
  std::chrono::nanoseconds limit_ = std::chrono::seconds(30);  // like the query transport
  int cancelRequests_ = 0;
};

}  // namespace korq::http
