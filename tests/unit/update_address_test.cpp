// The update check's own address parser, the address classes it refuses to be redirected to,
// and its version rule; and that no address, however long, exhausts a small stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "http/loopback_server.h"
#include "net/host_lookup.h"
#include "net/http_address.h"
#include "support/netns.h"
#include "update/update_check.h"
#include "update/update_version.h"

namespace lanspotter::test {
namespace {

// Runs `work` on a thread with a stack of `bytes`; the stacks of Windows threads are smaller
// still (1 MiB by default).
void RunOnStack(std::size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

constexpr std::size_t kSmallStack = 2 * 1024 * 1024;

TEST(HttpAddress, TakesApartWhatItAccepts) {
  const struct {
    std::string url;
    bool https;
    std::string host;
    int port;
    std::string path;
  } cases[] = {
      {"http://updates.example.com/lanspotter/x.php?a=1#frag", false, "updates.example.com", 80,
       "/lanspotter/x.php?a=1"},
      {"HTTPS://Host_1.example.:8443", true, "Host_1.example.", 8443, "/"},
      {"http://h?q", false, "h", 80, "/?q"},
      {"http://[::1]:81/a", false, "::1", 81, "/a"},
      {"http://[fe80::1]/", false, "fe80::1", 80, "/"},
      {"http://2130706433:8/", false, "127.0.0.1", 8, "/"},
      {"http://0x7f.1/", false, "127.0.0.1", 80, "/"},
      {"http://0177.0.0.01/", false, "127.0.0.1", 80, "/"},
      {"http://127.1/", false, "127.0.0.1", 80, "/"},
      {"http://10.0.258/", false, "10.0.1.2", 80, "/"},
      {"http://rx-1.2/", false, "0.0.0.0", 0, ""},  // ends in a number: no IPv4 address
      {"http://" + std::string(253, 'a') + ":1/", false, std::string(253, 'a'), 1, "/"},
  };
  for (const auto& c : cases) {
    const HttpAddressParse parsed = ParseHttpAddress(c.url);
    if (c.port == 0) {
      EXPECT_FALSE(parsed.address) << c.url;
      continue;
    }
    ASSERT_TRUE(parsed.address) << c.url << ": " << parsed.error;
    EXPECT_EQ(parsed.address->https, c.https) << c.url;
    EXPECT_EQ(parsed.address->host, c.host) << c.url;
    EXPECT_EQ(parsed.address->port, c.port) << c.url;
    EXPECT_EQ(parsed.address->path, c.path) << c.url;
  }
}

TEST(HttpAddress, RefusesWhatIsNoHttpAddressSayingWhy) {
  const struct {
    std::string url;
    std::string error;
  } cases[] = {
      {"http://" + std::string(254, 'a') + "/", "a host longer than 253 bytes"},
      {"ftp://h/", "not an http or https address"},
      {"h/x", "not an http or https address"},
      {"http:///x", "no host"},
      {"http://user@h/", "user information in the address"},
      {"http://h x/", "a space or control character in the address"},
      {"http://h/\r\nX: y", "a space or control character in the address"},
      {"http://h%2e/", "a host with characters other than letters, digits, '-', '_' and '.'"},
      {"http://[::1/", "an IPv6 address without its closing bracket"},
      {"http://[::g]/", "not an IPv6 address in the brackets"},
      {"http://[::1]x/", "text after the IPv6 address"},
      {"http://h:65536/", "not a port number after the host"},
      {"http://h:0/", "port 0"},
      {"http://h:8a/", "not a port number after the host"},
      {"http://4294967296/", "a host that ends in a number but is no IPv4 address"},
      {"http://1.2.3.4.5/", "a host that ends in a number but is no IPv4 address"},
      {"http://1.2.3.256/", "a host that ends in a number but is no IPv4 address"},
      {"http://08.1.1.1/", "a host that ends in a number but is no IPv4 address"},
  };
  for (const auto& c : cases) {
    const HttpAddressParse parsed = ParseHttpAddress(c.url);
    EXPECT_FALSE(parsed.address) << c.url;
    EXPECT_EQ(parsed.error, c.error) << c.url;
  }
}

TEST(HttpAddress, ResolvesEveryFormOfLocation) {
  const HttpAddress from = *ParseHttpAddress("https://h:444/a/b?q=1").address;
  const struct {
    std::string location;
    std::string origin;  // empty: refused
    std::string path;
  } cases[] = {
      {"/c", "https://h:444", "/c"},
      {"c?d", "https://h:444", "/a/c?d"},
      {"?r", "https://h:444", "/a/b?r"},
      {"//o:5/p", "https://o:5", "/p"},
      {"http://[::1]/", "http://[::1]:80", "/"},
      {"ftp://o/p", "", ""},
      {"", "", ""},
      {"//" + std::string(300, 'o') + "/", "", ""},
  };
  for (const auto& c : cases) {
    const HttpAddressParse to = ResolveLocation(from, c.location);
    ASSERT_EQ(to.address.has_value(), !c.origin.empty()) << c.location;
    if (to.address) {
      EXPECT_EQ(to.address->Origin(), c.origin) << c.location;
      EXPECT_EQ(to.address->path, c.path) << c.location;
    }
  }
}

TEST(HostLookup, KnowsTheAddressesOfThisMachineAndItsLink) {
  const struct {
    std::string address;
    bool local;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"0.0.0.0", true},
      {"0.1.2.3", true},
      {"169.254.10.1", true},
      {"::1", true},
      {"::", true},
      {"fe80::1", true},
      {"febf::1", true},
      {"::ffff:127.0.0.1", true},
      {"::ffff:169.254.0.1", true},
      {"10.77.0.1", false},
      {"128.0.0.1", false},
      {"169.253.0.1", false},
      {"192.168.1.1", false},
      {"::2", false},
      {"fec0::1", false},
      {"2001:db8::1", false},
      {"::ffff:10.0.0.1", false},
      {"not-an-address", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLocalAddress(c.address), c.local) << c.address;
  }
}

TEST(UpdateVersion, AcceptsOnlyDottedNumbersWithASuffix) {
  const struct {
    std::string text;
    bool version;
  } cases[] = {
      {"2", true},
      {"2.1.0", true},
      {"2.1.0-rc1", true},
      {"2.0b", true},
      {"2.0+build.7", true},
      {std::string(64, '1'), true},
      {"", false},
      {"true", false},
      {"-1e+308", false},
      {"2.", false},
      {"2..1", false},
      {".2", false},
      {"2.0 beta", false},
      {"2.0-\xc3\xa9t\xc3\xa9", false},
      {std::string(65, '1'), false},
      {"9.9\x1b]0;x\x07", false},
      {"v2.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsVersionText(c.text), c.version) << c.text;
  }
}

TEST(UpdateVersion, LaterMeansLaterByTheNumbers) {
  const struct {
    std::string announced;
    std::string current;
    bool later;
  } cases[] = {
      {"1.0.0", "2.0.0.0", false},    {"2.0.0.0", "2.0.0.0", false},
      {"2.0", "2.0.0.0", false},      {"2.0.0.0", "2", false},
      {"2.0.0.10", "2.0.0.9", true},  {"2.0.0.9", "2.0.0.10", false},
      {"2.0.0.1", "2.0", true},       {"10.0", "9.99", true},
      {"002.1", "2.0.0.0", true},     {"123456789012345678901", "99", true},
      {"2.1.0-rc1", "2.0.0.0", true}, {"2.0.0-rc1", "2.0.0.0", false},
      {"2.0.0.0", "2.0.0-rc1", true}, {"2.0-rc10", "2.0-rc9", true},
      {"2.0-RC", "2.0-rc", false},    {"2.0+build9", "2.0", false},
      {"2.0.1+b", "2.0", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLaterVersion(c.announced, c.current), c.later)
        << c.announced << " against " << c.current;
  }
}

// A host of any length is refused before anything is sent, on a small stack: the HTTP
// client's own parser recursed once per character and ended the program.
TEST(UpdateAddress, ALongHostIsRefusedOnASmallStack) {
  for (const std::size_t length : {254u, 2000u, 14518u, 100000u}) {
    const std::string host(length, 'a');
    for (const std::string& url :
         {"http://" + host + "/x", "https://" + host + ":443/", "http://" + host}) {
      UpdateAnswer answer;
      RunOnStack(kSmallStack, [&] { answer = FetchUpdateAnswer(url, "agent"); });
      EXPECT_FALSE(answer.ok) << length;
      EXPECT_EQ(answer.error, "invalid update address: a host longer than 253 bytes") << length;
    }
  }
}

// The same for a redirect's Location, from a real service on loopback.
TEST(UpdateAddress, ALongLocationIsRefusedOnASmallStack) {
  if (!IsIsolatedNetwork()) {
    GTEST_SKIP() << "runs only inside a private network namespace";
  }
  // Up to the longest header line the client reads.
  std::vector<std::string> locations;
  for (const std::size_t length : {254u, 4000u, 8000u}) {
    const std::string host(length, 'b');
    locations.push_back("http://" + host + "/x");
    locations.push_back("//" + host + ":80/");
  }
  LoopbackServer service("127.0.0.1", [&locations](httplib::Server& s, const LoopbackServer&) {
    s.Get("/start", [&locations](const httplib::Request& req, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", locations.at(std::stoul(req.get_param_value("to"))));
    });
  });
  ASSERT_GT(service.Port(), 0);
  for (std::size_t i = 0; i < locations.size(); ++i) {
    const std::size_t length = locations[i].size();
    {
      UpdateAnswer answer;
      RunOnStack(kSmallStack, [&] {
        answer = FetchUpdateAnswer(service.Url("/start?to=" + std::to_string(i)), "agent");
      });
      EXPECT_FALSE(answer.ok) << length;
      EXPECT_EQ(answer.error, "invalid redirect address: a host longer than 253 bytes") << length;
    }
  }
}

}  // namespace
}  // namespace lanspotter::test
