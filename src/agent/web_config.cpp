#include "agent/web_config.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>

namespace lanspotter::agent {

namespace {

// Thrown with the node it is about; caught once and turned into the error line.
struct Fault {
  YAML::Mark mark;
  std::string message;
};

[[noreturn]] void Fail(const YAML::Node& node, std::string message) {
  throw Fault{node.Mark(), std::move(message)};
}

// About a key itself: the line is its own, filled in by ForEachEntry.
[[noreturn]] void FailKey(std::string message) {
  throw Fault{YAML::Mark::null_mark(), std::move(message)};
}

// Calls `each` with every key and value of a mapping; a key given twice is an error (yaml-cpp
// would keep one of them silently).
void ForEachEntry(const YAML::Node& map, const std::string& where,
                  const std::function<void(const std::string&, const YAML::Node&)>& each) {
  if (map.IsNull()) {
    return;
  }
  if (!map.IsMap()) {
    Fail(map, where + " must be a mapping");
  }
  std::set<std::string> seen;
  for (const auto& entry : map) {
    if (!entry.first.IsScalar()) {
      Fail(entry.first, "a key in " + where + " must be a plain name");
    }
    const std::string& name = entry.first.Scalar();
    if (!seen.insert(name).second) {
      Fail(entry.first, "\"" + name + "\" is given twice in " + where);
    }
    try {
      each(name, entry.second);
    } catch (Fault& fault) {
      // A value without a position of its own (nothing after the colon) is the key's.
      if (fault.mark.is_null()) {
        fault.mark = entry.first.Mark();
      }
      throw;
    }
  }
}

std::string Text(const YAML::Node& node, const std::string& name) {
  if (!node.IsScalar()) {
    Fail(node, name + " must be a string");
  }
  return node.Scalar();
}

bool Boolean(const YAML::Node& node, const std::string& name) {
  bool value = false;
  if (!node.IsScalar() || !YAML::convert<bool>::decode(node, value)) {
    Fail(node, name + " must be true or false");
  }
  return value;
}

std::vector<std::string> TextList(const YAML::Node& node, const std::string& name) {
  std::vector<std::string> values;
  if (node.IsNull()) {
    return values;
  }
  if (!node.IsSequence()) {
    Fail(node, name + " must be a list");
  }
  for (const auto& item : node) {
    values.push_back(Text(item, "an entry of " + name));
  }
  return values;
}

std::string FileName(const YAML::Node& node, const std::string& name,
                     const std::string& directory) {
  const std::string text = Text(node, name);
  if (text.empty()) {
    return text;
  }
  const std::filesystem::path path(text);
  return path.is_absolute() ? text : (std::filesystem::path(directory) / path).string();
}

void OneOf(const YAML::Node& node, const std::string& name, const std::string& value,
           std::initializer_list<std::string_view> allowed) {
  if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) {
    return;
  }
  std::string list;
  for (const std::string_view option : allowed) {
    list += (list.empty() ? "" : ", ") + std::string(option);
  }
  Fail(node, name + " is one of " + list + ", not \"" + value + "\"");
}

TlsServerConfig ReadTls(const YAML::Node& node, const std::string& directory) {
  TlsServerConfig tls;
  const std::string where = "tls_server_config";
  ForEachEntry(node, where, [&](const std::string& name, const YAML::Node& value) {
    if (name == "cert") {
      tls.cert = Text(value, name);
    } else if (name == "cert_file") {
      tls.certFile = FileName(value, name, directory);
    } else if (name == "key") {
      tls.key = Text(value, name);
    } else if (name == "key_file") {
      tls.keyFile = FileName(value, name, directory);
    } else if (name == "client_ca") {
      tls.clientCa = Text(value, name);
    } else if (name == "client_ca_file") {
      tls.clientCaFile = FileName(value, name, directory);
    } else if (name == "client_auth_type") {
      tls.clientAuthType = Text(value, name);
      OneOf(value, name, tls.clientAuthType,
            {"NoClientCert", "RequestClientCert", "RequireAnyClientCert", "VerifyClientCertIfGiven",
             "RequireAndVerifyClientCert"});
    } else if (name == "min_version" || name == "max_version") {
      const std::string version = Text(value, name);
      if (version == "TLS10" || version == "TLS11") {
        Fail(value, name + " " + version + ": this server speaks TLS 1.2 and 1.3 only");
      }
      OneOf(value, name, version, {"TLS12", "TLS13"});
      (name == "min_version" ? tls.minVersion : tls.maxVersion) = version;
    } else if (name == "cipher_suites") {
      tls.cipherSuites = TextList(value, name);
    } else if (name == "prefer_server_cipher_suites") {
      tls.preferServerCipherSuites = Boolean(value, name);
    } else if (name == "curve_preferences") {
      tls.curvePreferences = TextList(value, name);
      for (const std::string& curve : tls.curvePreferences) {
        OneOf(value, "an entry of curve_preferences", curve,
              {"CurveP256", "CurveP384", "CurveP521", "X25519"});
      }
    } else if (name == "client_allowed_sans") {
      FailKey("client_allowed_sans is not supported by this server");
    } else {
      FailKey("unknown key \"" + name + "\" in " + where);
    }
  });
  if (!tls.cert.empty() && !tls.certFile.empty()) {
    Fail(node, "tls_server_config has both cert and cert_file");
  }
  if (!tls.key.empty() && !tls.keyFile.empty()) {
    Fail(node, "tls_server_config has both key and key_file");
  }
  if (!tls.clientCa.empty() && !tls.clientCaFile.empty()) {
    Fail(node, "tls_server_config has both client_ca and client_ca_file");
  }
  if (tls.cert.empty() && tls.certFile.empty()) {
    Fail(node, "tls_server_config needs cert_file (or cert)");
  }
  if (tls.key.empty() && tls.keyFile.empty()) {
    Fail(node, "tls_server_config needs key_file (or key)");
  }
  const bool verifies = tls.clientAuthType == "VerifyClientCertIfGiven" ||
                        tls.clientAuthType == "RequireAndVerifyClientCert";
  const bool hasCa = !tls.clientCa.empty() || !tls.clientCaFile.empty();
  if (verifies && !hasCa) {
    Fail(node, "client_auth_type " + tls.clientAuthType + " needs client_ca_file");
  }
  if (!verifies && hasCa) {
    Fail(node,
         "client_ca_file needs client_auth_type RequireAndVerifyClientCert or "
         "VerifyClientCertIfGiven");
  }
  if (tls.minVersion == "TLS13" && tls.maxVersion == "TLS12") {
    Fail(node, "min_version TLS13 is above max_version TLS12");
  }
  return tls;
}

std::vector<std::pair<std::string, std::string>> ReadHttp(const YAML::Node& node) {
  std::vector<std::pair<std::string, std::string>> headers;
  ForEachEntry(node, "http_server_config", [&](const std::string& name, const YAML::Node& value) {
    if (name == "http2") {
      // HTTP/2 is offered only where a client asks for it; clients that are not offered it
      // speak HTTP/1.1, which is all this server speaks.
      Boolean(value, name);
    } else if (name == "headers") {
      ForEachEntry(value, "headers", [&](const std::string& header, const YAML::Node& text) {
        OneOf(text.IsNull() ? value : text, "a header in http_server_config", header,
              {"Content-Security-Policy", "X-Frame-Options", "X-Content-Type-Options",
               "X-XSS-Protection", "Strict-Transport-Security"});
        const std::string content = text.IsNull() ? std::string() : Text(text, header);
        if (content.find_first_of("\r\n") != std::string::npos) {
          Fail(text, header + " must be one line");
        }
        if (!content.empty()) {
          headers.emplace_back(header, content);
        }
      });
    } else {
      FailKey("unknown key \"" + name + "\" in http_server_config");
    }
  });
  return headers;
}

std::map<std::string, std::string> ReadUsers(const YAML::Node& node) {
  std::map<std::string, std::string> users;
  ForEachEntry(node, "basic_auth_users", [&](const std::string& name, const YAML::Node& value) {
    if (name.empty() || name.find(':') != std::string::npos) {
      FailKey("the user name \"" + name + "\" is empty or has a ':'");
    }
    const std::string hash = Text(value, "the password hash of " + name);
    if (!IsBcryptHash(hash)) {
      Fail(value, "the password of " + name +
                      " is not a bcrypt hash ($2y$, $2b$ or $2a$, e.g. from htpasswd -nBC 10)");
    }
    users.emplace(name, hash);
  });
  return users;
}

}  // namespace

bool IsBcryptHash(const std::string& hash) {
  constexpr std::string_view kAlphabet =
      "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (hash.size() != 60 || hash.compare(0, 2, "$2") != 0 ||
      std::string_view("aby").find(hash[2]) == std::string_view::npos || hash[3] != '$' ||
      hash[6] != '$') {
    return false;
  }
  const std::string_view cost(hash.data() + 4, 2);
  if (cost < "04" || cost > "31" || !std::isdigit(static_cast<unsigned char>(cost[0])) ||
      !std::isdigit(static_cast<unsigned char>(cost[1]))) {
    return false;
  }
  return std::all_of(hash.begin() + 7, hash.end(),
                     [&](char c) { return kAlphabet.find(c) != std::string_view::npos; });
}

WebConfigParse ParseWebConfig(const std::string& text, const std::string& directory) {
  WebConfigParse result;
  try {
    const YAML::Node root = YAML::Load(text);
    WebConfig config;
    ForEachEntry(root, "the file", [&](const std::string& name, const YAML::Node& value) {
      if (name == "tls_server_config") {
        // Empty, as exporters take it, is plain HTTP; anything else must be a whole TLS setup.
        if (!value.IsNull() && !(value.IsMap() && value.size() == 0)) {
          config.tls = ReadTls(value, directory);
        }
      } else if (name == "http_server_config") {
        config.headers = ReadHttp(value);
      } else if (name == "basic_auth_users") {
        config.users = ReadUsers(value);
      } else if (name == "rate_limit") {
        FailKey("rate_limit is not supported by this server");
      } else {
        FailKey("unknown key \"" + name + "\"");
      }
    });
    result.config = std::move(config);
  } catch (const Fault& fault) {
    result.error = (fault.mark.is_null() ? std::string()
                                         : "line " + std::to_string(fault.mark.line + 1) + ": ") +
                   fault.message;
  } catch (const YAML::Exception& e) {
    result.error =
        (e.mark.is_null() ? std::string() : "line " + std::to_string(e.mark.line + 1) + ": ") +
        "not YAML: " + e.msg;
  }
  return result;
}

}  // namespace lanspotter::agent
