#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace lanspotter::agent {

struct BasicCredentials {
  std::string user;
  std::string password;
};

// The user and password of an Authorization header's value ("Basic " and base64 of
// "user:password"); nullopt for any other scheme or a value that does not decode.
std::optional<BasicCredentials> ParseBasicAuthorization(std::string_view value);

// The users of a web configuration file with their bcrypt hashes, checked by libxcrypt. Verify
// takes bcrypt's time (tens to hundreds of milliseconds at the usual costs) for every answer,
// also for an unknown user, so that the time does not tell which users exist; it may run on
// any thread.
class BasicAuth {
 public:
  // `users` maps names to bcrypt hashes and is not empty.
  explicit BasicAuth(std::map<std::string, std::string> users);

  bool Verify(const BasicCredentials& credentials) const;

 private:
  std::map<std::string, std::string> users_;
};

// Credentials that passed bcrypt once, so that a scraper that comes back every few seconds is
// let in without paying bcrypt's cost again. Only a keyed hash of them is kept (the key is made
// at random per process), never the password. Not thread-safe: the server's thread owns it.
class CredentialCache {
 public:
  static constexpr std::size_t kMaxEntries = 64;

  CredentialCache();

  bool Contains(const BasicCredentials& credentials) const;
  void Add(const BasicCredentials& credentials);

 private:
  using Digest = std::array<unsigned char, 32>;
  Digest Key(const BasicCredentials& credentials) const;

  std::array<unsigned char, 32> key_{};
  std::set<Digest> known_;
};

}  // namespace lanspotter::agent
