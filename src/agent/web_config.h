#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lanspotter::agent {

// tls_server_config of a web configuration file. A certificate, key or client CA comes inline
// (PEM text) or as a file; file names are already resolved against the file's folder.
struct TlsServerConfig {
  std::string cert;
  std::string certFile;
  std::string key;
  std::string keyFile;
  std::string clientCa;
  std::string clientCaFile;
  // NoClientCert, RequestClientCert, RequireAnyClientCert, VerifyClientCertIfGiven or
  // RequireAndVerifyClientCert.
  std::string clientAuthType = "NoClientCert";
  // TLS12 or TLS13: older versions are refused whatever the file says.
  std::string minVersion = "TLS12";
  std::string maxVersion = "TLS13";
  // IANA names of the suites for TLS 1.2; empty for OpenSSL's defaults.
  std::vector<std::string> cipherSuites;
  bool preferServerCipherSuites = true;
  // CurveP256, CurveP384, CurveP521 or X25519, in order of preference.
  std::vector<std::string> curvePreferences;
};

// A web configuration file as Prometheus exporters read it (--web.config.file): TLS, basic auth
// users with bcrypt hashes, and headers added to every answer.
struct WebConfig {
  std::optional<TlsServerConfig> tls;
  std::vector<std::pair<std::string, std::string>> headers;
  // User name to bcrypt hash; empty when no password is asked.
  std::map<std::string, std::string> users;
};

struct WebConfigParse {
  std::optional<WebConfig> config;
  std::string error;  // one line, with the line number where there is one
};

// Reads the YAML text of a web configuration file; relative file names in it are taken from
// `directory`. Unknown keys, keys given twice, values of the wrong kind, settings that this
// server cannot honour and password hashes that are not bcrypt are errors.
WebConfigParse ParseWebConfig(const std::string& text, const std::string& directory);

// "$2a$", "$2b$" or "$2y$", a cost from 04 to 31 and 53 characters of bcrypt's base64.
bool IsBcryptHash(const std::string& hash);

}  // namespace lanspotter::agent
