#include "agent/basic_auth.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace lanspotter::agent {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) {
    return std::nullopt;
  }
  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int length =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  if (length < 0) {
    return std::nullopt;
  }
  // EVP_DecodeBlock counts the padding's bytes as data.
  std::size_t size = static_cast<std::size_t>(length);
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) {
    --size;
  }
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// Constant time for equal lengths; the lengths of bcrypt answers do not depend on the password.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<BasicCredentials> ParseBasicAuthorization(std::string_view value) {
  if (!StartsWithNoCase(value, "basic ")) {
    return std::nullopt;
  }
  value.remove_prefix(6);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
    value.remove_prefix(1);
  }
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
    value.remove_suffix(1);
  }
  const auto decoded = DecodeBase64(value);
  if (!decoded) {
    return std::nullopt;
  }
  const auto colon = decoded->find(':');
  if (colon == std::string::npos) {
    return std::nullopt;
  }
  return BasicCredentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

BasicAuth::BasicAuth(std::map<std::string, std::string> users) : users_(std::move(users)) {
  if (users_.empty()) {
    throw std::invalid_argument("BasicAuth needs at least one user");
  }
}

bool BasicAuth::Verify(const BasicCredentials& credentials) const {
  const auto user = users_.find(credentials.user);
  // An unknown user is checked against a known user's hash, and refused whatever the result.
  const std::string& hash = user != users_.end() ? user->second : users_.begin()->second;
  // About 32 KiB: on the heap, as the checking thread's stack may be small.
  auto data = std::make_unique<crypt_data>();
  const char* answer = crypt_r(credentials.password.c_str(), hash.c_str(), data.get());
  // A password with a NUL byte cannot be what was hashed: crypt_r would read it cut short.
  const bool whole = credentials.password.find('\0') == std::string::npos;
  return answer != nullptr && SameText(answer, hash) && whole && user != users_.end();
}

CredentialCache::CredentialCache() {
  if (RAND_bytes(key_.data(), static_cast<int>(key_.size())) != 1) {
    throw std::runtime_error("no random bytes for the credential cache");
  }
}

CredentialCache::Digest CredentialCache::Key(const BasicCredentials& credentials) const {
  // The user's length first, so that "a:b" + "c" and "a" + "b:c" differ.
  const std::string message =
      std::to_string(credentials.user.size()) + ":" + credentials.user + credentials.password;
  Digest digest{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(),
       &length);
  return digest;
}

bool CredentialCache::Contains(const BasicCredentials& credentials) const {
  return known_.count(Key(credentials)) > 0;
}

void CredentialCache::Add(const BasicCredentials& credentials) {
  // Few users log in: more different credentials than this means the file changed under a
  // long run or someone fills it on purpose; starting over costs one bcrypt per user.
  if (known_.size() >= kMaxEntries) {
    known_.clear();
  }
  known_.insert(Key(credentials));
}

}  // namespace lanspotter::agent
