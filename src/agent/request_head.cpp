#include "agent/request_head.h"

#include <boost/beast/http/error.hpp>
#include <limits>

namespace lanspotter::agent {

namespace http = boost::beast::http;

RequestHead::RequestHead() {
  header_limit(kMaxBytes);
  // The body is never read: any length is taken as announced and then refused as a body.
  // (No limit at all, boost::none, is taken for a limit below every length.)
  body_limit(std::numeric_limits<std::uint64_t>::max());
}

bool RequestHead::HasBody() const {
  const auto length = content_length();
  return transferEncoding_ || chunked() || (length && *length > 0);
}

void RequestHead::on_request_impl(http::verb, string_view methodText, string_view target, int,
                                  error_code&) {
  method_.assign(methodText.data(), methodText.size());
  target_.assign(target.data(), target.size());
}

void RequestHead::on_response_impl(int, string_view, int, error_code&) {}

void RequestHead::on_field_impl(http::field name, string_view, string_view value, error_code& ec) {
  if (++fields_ > kMaxFields) {
    ec = http::error::header_limit;
  }
  if (name == http::field::transfer_encoding) {
    transferEncoding_ = true;
  }
  // Two of them are no credentials: which one counts would be a guess.
  if (name == http::field::authorization && ++authorizations_ == 1) {
    authorization_.assign(value.data(), value.size());
  } else if (name == http::field::authorization) {
    authorization_.clear();
  }
}

void RequestHead::on_header_impl(error_code&) {}

void RequestHead::on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) {}

std::size_t RequestHead::on_body_impl(string_view body, error_code&) {
  return body.size();
}

void RequestHead::on_chunk_header_impl(std::uint64_t, string_view, error_code&) {}

std::size_t RequestHead::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
  return body.size();
}

void RequestHead::on_finish_impl(error_code&) {}

}  // namespace lanspotter::agent
