#include "discovery/datagram_queue.h"

namespace lanspotter {

std::size_t DatagramQueue::Push(std::uint32_t systemLost, std::vector<Datagram>& batch) {
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      batch.clear();
      return 0;
    }
    if (systemLost > 0) {
      QueueLoss(Item::Kind::SystemLoss, systemLost);
    }
    for (Datagram& datagram : batch) {
      const std::size_t cost = Cost(datagram);
      if (bytes_ + cost > maxBytes_) {
        ++dropped;
        continue;
      }
      bytes_ += cost;
      items_.push_back({Item::Kind::Datagram, std::move(datagram), 0});
    }
    if (dropped > 0) {
      QueueLoss(Item::Kind::QueueLoss, dropped);
    }
  }
  batch.clear();
  queued_.notify_one();
  return dropped;
}

void DatagramQueue::QueueLoss(Item::Kind kind, std::uint64_t lost) {
  if (!items_.empty() && items_.back().kind == kind) {
    items_.back().lost += lost;
    return;
  }
  items_.push_back({kind, {}, lost});
}

bool DatagramQueue::Take(std::vector<Item>& items) {
  items.clear();
  std::unique_lock lock(mutex_);
  bytes_ -= inHand_;
  inHand_ = 0;
  queued_.wait(lock, [this] { return closed_ || !items_.empty(); });
  if (closed_) {
    return false;
  }
  items.reserve(items_.size());
  for (Item& item : items_) {
    if (item.kind == Item::Kind::Datagram) {
      inHand_ += Cost(item.datagram);
    }
    items.push_back(std::move(item));
  }
  items_.clear();
  return true;
}

void DatagramQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    items_.clear();
  }
  queued_.notify_all();
}

void DatagramQueue::Reset() {
  std::lock_guard lock(mutex_);
  closed_ = false;
  items_.clear();
  bytes_ = 0;
  inHand_ = 0;
}

}  // namespace lanspotter
