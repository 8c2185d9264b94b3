#pragma once
// A pager launcher for tests: records what each pager is given, can refuse to start, and can
// make a pager quit after some bytes.
#include <memory>
#include <string>
#include <vector>

#include "util/pager_process.h"

namespace korq::testing {

class FakePagerLauncher : public PagerLauncher {
 public:
  struct Shared {
    std::vector<std::string> commands;  // one per start, refused ones included
    std::string received;               // what the pagers were given
    std::size_t quitAfter = std::string::npos;  // the pager reads this many bytes, then quits
    std::string refuse;                 // non-empty: start fails with this text
    int status = 0;                     // the exit status finish() gives
    int finished = 0;
  };
  explicit FakePagerLauncher(Shared& shared) : shared_(shared) {}

  Result<std::unique_ptr<PagerProcess>> start(const std::string& command) override {
    shared_.commands.push_back(command);
    if (!shared_.refuse.empty()) return fail(shared_.refuse);
    return std::unique_ptr<PagerProcess>(std::make_unique<Process>(shared_));
  }

 private:
  class Process : public PagerProcess {
   public:
    explicit Process(Shared& shared) : shared_(shared) {}
    bool write(std::string_view text) override {
      const std::size_t room = shared_.quitAfter - std::min(shared_.quitAfter, read_);
      shared_.received.append(text.substr(0, room));
      read_ += text.size();
      return text.size() <= room;
    }
    int finish() override {
      ++shared_.finished;
      return shared_.status;
    }

   private:
    Shared& shared_;
    std::size_t read_ = 0;
  };
  Shared& shared_;
};

}  // namespace korq::testing
