#pragma once
// A scripted Transport for unit tests: replays queued outcomes in order and records every
// request (with its time limit) and every cancel request. A scripted body beyond the
// request's limit fails the way the real transport fails.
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
    outcomes_.push_back({Response{status, std::move(body)}, false});
    return *this;
  }
  FakeTransport& fail(std::string error) {
    outcomes_.push_back({korq::fail(std::move(error)), false});
    return *this;
  }
  // The outcome the real transport gives when requestCancel() stops an exchange.
  FakeTransport& cancelled() {
    outcomes_.push_back({korq::fail(std::string(kCancelledText)), true});
    return *this;
  }

  // Runs inside send(), after the request is recorded and before the outcome is taken,
  // e.g. to call requestCancel() as a signal handler would.
  std::function<void(const Request&)> onSend;
  // Runs inside requestCancel(), on the caller's thread.
  std::function<void()> onCancel;

  Result<Response> send(const Request& req) override {
    requests_.push_back(req);
    lastCancelled_ = false;
    if (onSend) onSend(req);
    if (outcomes_.empty()) {
      return korq::fail("FakeTransport: no scripted outcome for " + req.method + " " + req.url);
    }
    Scripted next = std::move(outcomes_.front());
    outcomes_.pop_front();
    lastCancelled_ = next.cancelled;
    if (next.outcome && next.outcome->body.size() > req.bodyLimit) {
      // As the real transport ends an exchange whose body outgrows the request's limit.
      std::string word = req.method;
      for (std::size_t i = 1; i < word.size(); ++i) word[i] = ascii::toLower(word[i]);
      return korq::fail(word + " \"" + req.url + "\": " + bodyLimitText(req.bodyLimit));
    }
    return std::move(next.outcome);
  }

  bool lastCancelled() const override { return lastCancelled_; }
  void requestCancel() override {
    ++cancelRequests_;
    if (onCancel) onCancel();
  }

  // Every request sent, in order.
  const std::vector<Request>& requests() const { return requests_; }
  int cancelRequests() const { return cancelRequests_; }
  // Scripted outcomes not used yet.
  std::size_t pending() const { return outcomes_.size(); }

 private:
  struct Scripted {
    Result<Response> outcome;
    bool cancelled;
  };
  std::deque<Scripted> outcomes_;
  std::vector<Request> requests_;
  bool lastCancelled_ = false;
  int cancelRequests_ = 0;
};

}  // namespace korq::http
