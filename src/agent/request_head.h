#pragma once

#include <boost/beast/http/basic_parser.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lanspotter::agent {

// Reads one request's start line and header fields and keeps only what the endpoint answers by:
// the method, the target, whether a body follows and the credentials. Other fields are counted,
// not stored, so that a client cannot make the server hold more than the header's bytes; the
// body is never read.
class RequestHead : public boost::beast::http::basic_parser<true> {
 public:
  // Most header fields; a request with more is refused (431).
  static constexpr std::size_t kMaxFields = 64;
  // Most bytes of the start line and the header fields together (431, or 414 for the line).
  static constexpr std::uint32_t kMaxBytes = 8192;

  RequestHead();

  const std::string& Method() const { return method_; }
  const std::string& Target() const { return target_; }
  // A Content-Length above 0 or any Transfer-Encoding.
  bool HasBody() const;
  bool TooManyFields() const { return fields_ > kMaxFields; }
  // A Transfer-Encoding field came, also when the header was refused after it.
  bool SawTransferEncoding() const { return transferEncoding_; }
  // The Authorization field's value; empty when there is none, or more than one.
  const std::string& Authorization() const { return authorization_; }

 private:
  using string_view = boost::beast::string_view;
  using error_code = boost::beast::error_code;

  void on_request_impl(boost::beast::http::verb method, string_view methodText, string_view target,
                       int version, error_code& ec) override;
  void on_response_impl(int status, string_view reason, int version, error_code& ec) override;
  void on_field_impl(boost::beast::http::field name, string_view nameText, string_view value,
                     error_code& ec) override;
  void on_header_impl(error_code& ec) override;
  void on_body_init_impl(const boost::optional<std::uint64_t>& contentLength,
                         error_code& ec) override;
  std::size_t on_body_impl(string_view body, error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t size, string_view extensions, error_code& ec) override;
  std::size_t on_chunk_body_impl(std::uint64_t remain, string_view body, error_code& ec) override;
  void on_finish_impl(error_code& ec) override;

  std::string method_;
  std::string target_;
  std::string authorization_;
  std::size_t fields_ = 0;
  std::size_t authorizations_ = 0;
  bool transferEncoding_ = false;
};

}  // namespace lanspotter::agent
