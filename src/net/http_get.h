#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <httplib.h>

namespace lanspotter {

struct HttpGetResult {
  bool ok = false;
  std::string body;      // empty unless ok
  std::string error;     // why the request failed; empty when ok
  std::string location;  // the Location header of a 3xx answer (a failure), for a caller
                         // that follows redirects itself
};

// GETs `path` with the client's own settings. Besides the client's errors, an answer other
// than 2xx, a body larger than `maxBody` bytes and, when `budget` is given, a request still
// running after `budget` are failures.
HttpGetResult CappedGet(httplib::Client& client, const std::string& path,
                        const httplib::Headers& headers, std::size_t maxBody,
                        std::optional<std::chrono::milliseconds> budget);
// The same for a client of one kind, plain or TLS.
HttpGetResult CappedGet(httplib::ClientImpl& client, const std::string& path,
                        const httplib::Headers& headers, std::size_t maxBody,
                        std::optional<std::chrono::milliseconds> budget);

}  // namespace lanspotter
