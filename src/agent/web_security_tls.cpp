#include "agent/web_security_tls.h"

#include <openssl/ssl.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "agent/web_config.h"

namespace lanspotter::agent {

namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;

// A web configuration file is a few lines; a larger one is a mistake.
constexpr std::uintmax_t kMaxFileBytes = 1024 * 1024;

struct LoadError {
  std::string message;
};

void Check(const boost::system::error_code& ec, const std::string& what) {
  if (ec) {
    throw LoadError{what + ": " + ec.message()};
  }
}

int Version(const std::string& name) {
  return name == "TLS13" ? TLS1_3_VERSION : TLS1_2_VERSION;
}

// OpenSSL's names for the IANA names that Go (and so the exporters' file format) uses.
std::string CipherList(SSL_CTX* ctx, const std::vector<std::string>& names) {
  if (SSL_CTX_set_cipher_list(ctx, "ALL") != 1) {
    throw LoadError{"cipher_suites: OpenSSL has no cipher list"};
  }
  STACK_OF(SSL_CIPHER)* known = SSL_CTX_get_ciphers(ctx);
  std::string list;
  for (const std::string& name : names) {
    // TLS 1.3 suites are not chosen by this setting (as in Go): taken, and left alone.
    if (name == "TLS_AES_128_GCM_SHA256" || name == "TLS_AES_256_GCM_SHA384" ||
        name == "TLS_CHACHA20_POLY1305_SHA256") {
      continue;
    }
    const char* found = nullptr;
    for (int i = 0; i < sk_SSL_CIPHER_num(known) && !found; ++i) {
      const SSL_CIPHER* cipher = sk_SSL_CIPHER_value(known, i);
      const std::string standard = SSL_CIPHER_standard_name(cipher);
      // Go also spells the ChaCha20 suites without their hash.
      if (standard == name || standard == name + "_SHA256") {
        found = SSL_CIPHER_get_name(cipher);
      }
    }
    if (!found) {
      throw LoadError{"cipher_suites: unknown or unsupported suite \"" + name + "\""};
    }
    list += (list.empty() ? "" : ":") + std::string(found);
  }
  return list;
}

std::string CurveList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    const std::string group = name == "CurveP256"   ? "P-256"
                              : name == "CurveP384" ? "P-384"
                              : name == "CurveP521" ? "P-521"
                                                    : "X25519";
    list += (list.empty() ? "" : ":") + group;
  }
  return list;
}

int AcceptAnyCertificate(int, X509_STORE_CTX*) {
  return 1;
}

std::unique_ptr<ssl::context> MakeContext(const TlsServerConfig& tls) {
  auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
  SSL_CTX* ctx = context->native_handle();
  // A client may not renegotiate: each renegotiation would cost a handshake again without
  // counting as a new connection.
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                       ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                       ssl::context::single_dh_use | SSL_OP_NO_RENEGOTIATION);
  if (SSL_CTX_set_min_proto_version(ctx, Version(tls.minVersion)) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, Version(tls.maxVersion)) != 1) {
    throw LoadError{"OpenSSL refuses the TLS versions " + tls.minVersion + " to " + tls.maxVersion};
  }
  boost::system::error_code ec;
  if (!tls.certFile.empty()) {
    context->use_certificate_chain_file(tls.certFile, ec);
    Check(ec, "cannot use the certificate in " + tls.certFile);
  } else {
    context->use_certificate_chain(asio::buffer(tls.cert), ec);
    Check(ec, "cannot use the certificate in cert");
  }
  if (!tls.keyFile.empty()) {
    context->use_private_key_file(tls.keyFile, ssl::context::pem, ec);
    Check(ec, "cannot use the key in " + tls.keyFile);
  } else {
    context->use_private_key(asio::buffer(tls.key), ssl::context::pem, ec);
    Check(ec, "cannot use the key in key");
  }
  if (SSL_CTX_check_private_key(ctx) != 1) {
    throw LoadError{"the key does not belong to the certificate"};
  }
  if (!tls.clientCaFile.empty()) {
    context->load_verify_file(tls.clientCaFile, ec);
    Check(ec, "cannot use the client CA in " + tls.clientCaFile);
  } else if (!tls.clientCa.empty()) {
    context->add_certificate_authority(asio::buffer(tls.clientCa), ec);
    Check(ec, "cannot use the client CA in client_ca");
  }
  const std::string& auth = tls.clientAuthType;
  if (auth == "RequestClientCert" || auth == "RequireAnyClientCert") {
    SSL_CTX_set_verify(
        ctx,
        SSL_VERIFY_PEER | (auth == "RequireAnyClientCert" ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0),
        AcceptAnyCertificate);
  } else if (auth == "VerifyClientCertIfGiven" || auth == "RequireAndVerifyClientCert") {
    context->set_verify_mode(
        ssl::verify_peer |
        (auth == "RequireAndVerifyClientCert" ? ssl::verify_fail_if_no_peer_cert : 0));
  }
  if (!tls.cipherSuites.empty()) {
    const std::string list = CipherList(ctx, tls.cipherSuites);
    if (list.empty() || SSL_CTX_set_cipher_list(ctx, list.c_str()) != 1) {
      throw LoadError{"cipher_suites: no suite that OpenSSL can use for TLS 1.2"};
    }
  }
  if (tls.preferServerCipherSuites) {
    context->set_options(SSL_OP_CIPHER_SERVER_PREFERENCE);
  }
  if (!tls.curvePreferences.empty() &&
      SSL_CTX_set1_groups_list(ctx, CurveList(tls.curvePreferences).c_str()) != 1) {
    throw LoadError{"curve_preferences: OpenSSL refuses them"};
  }
  return context;
}

}  // namespace

WebSecurityLoad LoadWebSecurity(const std::string& path) {
  std::error_code fsError;
  const auto status = std::filesystem::status(path, fsError);
  if (fsError || !std::filesystem::is_regular_file(status)) {
    return {nullptr, "cannot read it (not a regular file, or missing)"};
  }
  if (std::filesystem::file_size(path, fsError) > kMaxFileBytes || fsError) {
    return {nullptr, "it is larger than 1 MiB"};
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    return {nullptr, "cannot read it"};
  }
  const std::string directory = std::filesystem::path(path).parent_path().string();
  WebConfigParse parsed = ParseWebConfig(text.str(), directory.empty() ? "." : directory);
  if (!parsed.config) {
    return {nullptr, parsed.error};
  }
  try {
    WebConfig& config = *parsed.config;
    auto tls = config.tls ? MakeContext(*config.tls) : nullptr;
    auto auth = config.users.empty() ? nullptr : std::make_unique<BasicAuth>(config.users);
    return {std::make_shared<const WebSecurity>(std::move(tls), std::move(auth),
                                                std::move(config.headers)),
            {}};
  } catch (const LoadError& error) {
    return {nullptr, error.message};
  }
}

}  // namespace lanspotter::agent
