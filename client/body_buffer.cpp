#include "client/body_buffer.h"

#include <algorithm>

namespace korq::http {

void BodyBuffer::reset(std::size_t limit, std::size_t expected) {
  first_ = std::string();
  blocks_.clear();
  size_ = 0;
  limit_ = limit;
  if (expected > 0) first_.reserve(std::min(expected, limit));
}

bool BodyBuffer::append(std::string_view piece) {
  if (piece.size() > limit_ - size_) return false;
  size_ += piece.size();
  if (blocks_.empty() &&
      (first_.size() + piece.size() <= first_.capacity() || first_.capacity() < kBlock)) {
    first_.append(piece);  // grows by doubling up to about kBlock
    return true;
  }
  while (!piece.empty()) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlock);
    }
    std::string& b = blocks_.back();
    const std::size_t n = std::min(piece.size(), b.capacity() - b.size());
    b.append(piece.substr(0, n));
    piece.remove_prefix(n);
  }
  return true;
}

std::string BodyBuffer::take() {
  std::string out;
  if (blocks_.empty()) {
    out = std::move(first_);
  } else {
    out.reserve(size_);
    out.append(first_);
    first_ = std::string();
    for (std::string& b : blocks_) {
      out.append(b);
      b = std::string();
    }
  }
  reset(0);
  return out;
}

}  // namespace korq::http
