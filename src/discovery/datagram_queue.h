#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace lanspotter {

// Received datagrams on their way from the thread that reads the socket to the thread that
// handles them, in arrival order, bounded by bytes. Losses travel in the same order: the
// system's (its receive buffer was full) and the queue's own (the bound was reached).
class DatagramQueue {
 public:
  struct Datagram {
    std::string sender;
    std::string bytes;
  };
  struct Item {
    enum class Kind { Datagram, SystemLoss, QueueLoss };
    Kind kind = Kind::Datagram;
    Datagram datagram;
    std::uint64_t lost = 0;  // for the losses: how many datagrams
  };

  // What one queued datagram costs besides its bytes: the entry and its allocations.
  static constexpr std::size_t kEntryCost = 128;

  explicit DatagramQueue(std::size_t maxBytes) : maxBytes_(maxBytes) {}

  // Reader's side. Queues `systemLost` (if any) and then `batch` in order, as far as the bound
  // allows; the rest of the batch is dropped and queued as one loss. Returns how many were
  // dropped. `batch` is left empty.
  std::size_t Push(std::uint32_t systemLost, std::vector<Datagram>& batch);

  // Handler's side. Frees what the last Take handed out, waits until something is queued or
  // the queue is closed, and moves everything queued to `items` (cleared first). False once
  // closed: what is still queued then is dropped.
  bool Take(std::vector<Item>& items);

  // Ends the waits of Take; from then on nothing is queued.
  void Close();
  // Open and empty again, for a new start of the endpoint.
  void Reset();

 private:
  static std::size_t Cost(const Datagram& d) {
    return d.sender.size() + d.bytes.size() + kEntryCost;
  }
  // Adds to a loss of the same kind right before it, so that losses take no more room than
  // the datagrams between them.
  void QueueLoss(Item::Kind kind, std::uint64_t lost);

  const std::size_t maxBytes_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Item> items_;
  std::size_t bytes_ = 0;   // queued and handed out by the last Take
  std::size_t inHand_ = 0;  // handed out by the last Take
  bool closed_ = false;
};

}  // namespace lanspotter
