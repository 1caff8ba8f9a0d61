#include "fleet/alert_post.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

#include "diag/build_settings.h"
#include "diag/program_version.h"
#include "net/host_lookup.h"

namespace lanspotter {

namespace {

std::unique_ptr<httplib::ClientImpl> MakeClient(const HttpAddress& address) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  if (address.https) {
    auto client = std::make_unique<httplib::SSLClient>(address.host, address.port);
    client->enable_server_certificate_verification(true);
    return client;
  }
#endif
  return std::make_unique<httplib::ClientImpl>(address.host, address.port);
}

std::string Fault(const AlertTarget& target, httplib::Error error) {
  switch (error) {
    case httplib::Error::Connection:
      return "cannot connect to " + target.Where();
    case httplib::Error::ConnectionTimeout:
      return "no connection to " + target.Where() + " within the time-out";
    case httplib::Error::SSLServerVerification:
      return target.Where() + ": the server's certificate is not trusted";
    case httplib::Error::SSLConnection:
      return target.Where() + ": the TLS handshake failed";
    default:
      return target.Where() + ": " + httplib::to_string(error);
  }
}

}  // namespace

std::string AlertTarget::Where() const {
  return address.Origin();
}

AlertTargetParse ParseAlertTarget(std::string_view url) {
  HttpAddressParse parsed = ParseHttpAddress(url);
  if (!parsed.address) {
    return {std::nullopt, parsed.error};
  }
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  if (parsed.address->https) {
    return {std::nullopt, "this build has no https: give an http:// address"};
  }
#endif
  return {AlertTarget{std::move(*parsed.address)}, {}};
}

bool AlertAnswer::Retry() const {
  return !answered || status == 408 || status == 429 || status >= 500;
}

AlertAnswer PostAlert(const AlertTarget& target, const std::string& body, AlertFormat format,
                      std::chrono::milliseconds timeout,
                      const std::function<void(AlertRequest*)>& inFlight) {
  AlertAnswer answer;
  const HttpAddress& address = target.address;
  // The client is given the address to connect to, as its own name lookup knows no time-out.
  const auto start = std::chrono::steady_clock::now();
  const HostAddresses found = LookUpHost(address.host, timeout);
  if (found.addresses.empty()) {
    answer.error = found.error;
    return answer;
  }
  // The connection gets what the lookup left of the time-out.
  const auto connectTimeout = std::max(
      std::chrono::milliseconds(1), timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - start));
  try {
    const std::unique_ptr<httplib::ClientImpl> client = MakeClient(address);
    client->set_hostname_addr_map({{address.host, found.addresses.front()}});
    client->set_connection_timeout(connectTimeout);
    client->set_read_timeout(timeout);
    client->set_write_timeout(timeout);
    client->set_follow_location(false);
    httplib::Request request;
    request.method = "POST";
    request.path = address.path;
    request.headers = {{"Content-Type", std::string(AlertContentType(format))},
                       {"User-Agent", "LanSpotter-" + ProgramVersionInfo().ProgramVersion + "-" +
                                          std::string(PlatformName)}};
    if (format == AlertFormat::Text) {
      request.headers.emplace("Title", "LanSpotter");
    }
    request.body = body;
    request.content_receiver = [&answer](const char* data, std::size_t length, std::uint64_t,
                                         std::uint64_t) {
      // The rest of a long answer is read and let go: the connection ends cleanly.
      answer.body.append(data, std::min(length, kAlertAnswerCap - answer.body.size()));
      return true;
    };
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    AlertRequest inFlightRequest(*client);
    client->set_socket_options(
        [&inFlightRequest](socket_t socket) { inFlightRequest.Take(socket); });
    if (inFlight) {
      inFlight(&inFlightRequest);
    }
    const bool sent = client->send(request, response, error);
    if (inFlight) {
      inFlight(nullptr);
    }
    if (!sent) {
      answer.body.clear();
      answer.error = Fault(target, error);
      return answer;
    }
    answer.answered = true;
    answer.status = response.status;
    answer.reason = response.reason;
  } catch (const std::exception& e) {
    answer.error = target.Where() + ": " + e.what();
  }
  return answer;
}

}  // namespace lanspotter
