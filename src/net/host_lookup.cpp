#include "net/host_lookup.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "net/address.h"

namespace lanspotter {

namespace {

bool IsDottedIPv4(const std::string& text) {
  const std::uint32_t value = TextToAddress(text);
  return (value != 0 || text == "0.0.0.0") && AddressToText(value) == text;
}

bool IsLocalIPv4(std::uint32_t address) {
  const std::uint32_t first = address >> 24;
  return first == 127 || first == 0 || (address >> 16) == 0xa9fe;  // 169.254/16
}

}  // namespace

HostAddresses LookUpHost(const std::string& host, std::chrono::milliseconds deadline) {
  if (IsDottedIPv4(host) || IsIPv6Text(host)) {
    return {{host}, {}};
  }
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<HostAddresses> result;
  };
  const auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, host] {
      HostAddresses found = LookUpHostBlocking(host);
      std::lock_guard lock(shared->mutex);
      shared->result = std::move(found);
      shared->done.notify_one();
    }).detach();
  } catch (const std::system_error&) {
    return {{}, "no thread for the name lookup"};
  }
  std::unique_lock lock(shared->mutex);
  if (!shared->done.wait_for(lock, deadline, [&] { return shared->result.has_value(); })) {
    return {{}, "the name lookup of " + host + " did not end in time"};
  }
  return *shared->result;
}

bool IsLocalAddress(const std::string& numeric) {
  if (IsDottedIPv4(numeric)) {
    return IsLocalIPv4(TextToAddress(numeric));
  }
  const auto bytes = IPv6Bytes(numeric);
  if (!bytes) {
    return false;
  }
  bool zeroHead = true;  // the first ten bytes
  for (int i = 0; i < 10; ++i) {
    zeroHead = zeroHead && (*bytes)[i] == 0;
  }
  const std::uint32_t tail = (std::uint32_t{(*bytes)[12]} << 24) |
                             (std::uint32_t{(*bytes)[13]} << 16) |
                             (std::uint32_t{(*bytes)[14]} << 8) | (*bytes)[15];
  if (zeroHead && (*bytes)[10] == 0xff && (*bytes)[11] == 0xff) {
    return IsLocalIPv4(tail);  // ::ffff:a.b.c.d
  }
  if (zeroHead && (*bytes)[10] == 0 && (*bytes)[11] == 0 && tail <= 1) {
    return true;  // :: and ::1
  }
  return (*bytes)[0] == 0xfe && ((*bytes)[1] & 0xc0) == 0x80;  // fe80::/10
}

}  // namespace lanspotter
