#pragma once
#include <mutex>
#include <optional>
#include <string>

#include "util/sem.h"

namespace korq::player {

// An unbuffered hand-over of references from one feeding thread to one taking thread:
// offer() returns only once the taker has taken the item, the taker's signal has closed, or
// the taker has closed the hand-over. Both sides can wait on it in poll() beside other
// descriptors: offerFd() becomes readable when an item is on offer.
template <class T>
class Handoff {
 public:
  enum class Offer { taken, signalClosed, handoffClosed };

  Handoff();
  ~Handoff();
  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;

  // Feeder: offers item and waits. When the signal closes and the item was not taken yet,
  // the offer is withdrawn.
  Offer offer(const T& item, const SemHandle& signal);
  bool closed() const;

  // Taker: readable while an item is on offer (and after close).
  int offerFd() const { return offerFd_; }
  // Takes the item on offer, if any; the feeder's offer() then returns taken.
  const T* take();
  // No more items will be taken; a waiting or later offer() returns handoffClosed.
  void close();

 private:
  mutable std::mutex mu_;
  const T* slot_ = nullptr;
  bool taken_ = false;
  bool closed_ = false;
  int offerFd_ = -1;  // eventfd: the taker polls it
  int ackFd_ = -1;    // eventfd: the feeder polls it (taken or closed)
};

namespace detail {
int newEventFd();
void signalFd(int fd);
void drainFd(int fd);
void closeFd(int fd);
// Waits until one of the two descriptors is readable (b may be -1).
void waitEither(int a, int b);
}  // namespace detail

template <class T>
Handoff<T>::Handoff() : offerFd_(detail::newEventFd()), ackFd_(detail::newEventFd()) {}

template <class T>
Handoff<T>::~Handoff() {
  detail::closeFd(offerFd_);
  detail::closeFd(ackFd_);
}

template <class T>
bool Handoff<T>::closed() const {
  std::lock_guard lk(mu_);
  return closed_;
}

template <class T>
typename Handoff<T>::Offer Handoff<T>::offer(const T& item, const SemHandle& signal) {
  {
    std::lock_guard lk(mu_);
    if (closed_) return Offer::handoffClosed;
    slot_ = &item;
    taken_ = false;
  }
  detail::signalFd(offerFd_);
  for (;;) {
    detail::waitEither(ackFd_, signal.fd());
    detail::drainFd(ackFd_);
    std::lock_guard lk(mu_);
    if (taken_) {
      taken_ = false;
      return Offer::taken;
    }
    if (closed_) {
      slot_ = nullptr;
      return Offer::handoffClosed;
    }
    if (signal.ready()) {
      slot_ = nullptr;  // withdrawn: the taker can no longer take it
      return Offer::signalClosed;
    }
  }
}

template <class T>
const T* Handoff<T>::take() {
  const T* item;
  {
    std::lock_guard lk(mu_);
    detail::drainFd(offerFd_);
    item = slot_;
    if (!item) return nullptr;
    slot_ = nullptr;
    taken_ = true;
  }
  detail::signalFd(ackFd_);
  return item;
}

template <class T>
void Handoff<T>::close() {
  {
    std::lock_guard lk(mu_);
    closed_ = true;
    slot_ = nullptr;
  }
  detail::signalFd(ackFd_);
  detail::signalFd(offerFd_);
}

}  // namespace korq::player
