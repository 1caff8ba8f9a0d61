// The metrics endpoint behind a web configuration file: TLS and basic auth in front of every
// path, checked with a real TLS client, certificates made by openssl for the test, bcrypt hashes
// made by libxcrypt, and a real Prometheus that scrapes over TLS with a password.
#include <arpa/inet.h>
#include <crypt.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agent/fleet_state.h"
#include "agent/metrics_server.h"
#include "agent/metrics_text.h"
#include "agent/web_security.h"
#include "diag/program_version.h"
#include "support/devices.h"
#include "support/files.h"
#include "support/netns.h"
#include "support/process.h"

namespace lanspotter::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;

const std::string kScan = LANSPOTTER_SCAN_BIN;

std::string Bcrypt(const std::string& password, unsigned long cost, const char* prefix = "$2y$") {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  EXPECT_NE(crypt_gensalt_rn(prefix, cost, nullptr, 0, setting, sizeof setting), nullptr);
  crypt_data data{};
  const char* hash = crypt_r(password.c_str(), setting, &data);
  EXPECT_NE(hash, nullptr);
  return hash;
}

std::string BasicHeader(const std::string& user, const std::string& password) {
  const std::string plain = user + ":" + password;
  std::string encoded(4 * ((plain.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(plain.data()),
                                     static_cast<int>(plain.size()));
  encoded.resize(static_cast<std::size_t>(length));
  return "Basic " + encoded;
}

struct Answer {
  unsigned status = 0;
  std::string contentType;
  std::string challenge;  // WWW-Authenticate
  std::string retryAfter;
  std::string frameOptions;  // X-Frame-Options
  std::string body;
  std::string error;  // of the connection or the handshake; empty when an answer came
};

// One request over a TLS connection of its own, the server checked against `caFile`.
// `tlsVersion` other than 0 pins the client to that one version.
Answer HttpsRequest(int port, const std::string& caFile, const std::string& target,
                    const std::vector<std::pair<std::string, std::string>>& fields = {},
                    http::verb method = http::verb::get, int tlsVersion = 0,
                    const std::string& clientCert = "", const std::string& clientKey = "") {
  Answer answer;
  asio::io_context io;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.load_verify_file(caFile);
  if (!clientCert.empty()) {
    tls.use_certificate_chain_file(clientCert);
    tls.use_private_key_file(clientKey, asio::ssl::context::pem);
  }
  tls.set_verify_mode(asio::ssl::verify_peer);
  if (tlsVersion != 0) {
    // Debian's OpenSSL keeps old versions out at its default security level.
    SSL_CTX_set_security_level(tls.native_handle(), 0);
    SSL_CTX_set_cipher_list(tls.native_handle(), "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(tls.native_handle(), tlsVersion);
    SSL_CTX_set_max_proto_version(tls.native_handle(), tlsVersion);
  }
  beast::ssl_stream<beast::tcp_stream> stream(io, tls);
  beast::error_code ec;
  beast::get_lowest_layer(stream).socket().connect(
      {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
  if (!ec) {
    stream.handshake(asio::ssl::stream_base::client, ec);
  }
  if (ec) {
    answer.error = ec.message();
    return answer;
  }
  http::request<http::empty_body> request(method, target, 11);
  request.set(http::field::host, "127.0.0.1");
  for (const auto& [name, value] : fields) {
    request.insert(name, value);
  }
  http::write(stream, request, ec);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.skip(method == http::verb::head);
  if (!ec) {
    http::read(stream, buffer, parser, ec);
  }
  if (ec) {
    answer.error = ec.message();
    return answer;
  }
  const auto& response = parser.get();
  answer.status = response.result_int();
  answer.contentType = std::string(response[http::field::content_type]);
  answer.challenge = std::string(response[http::field::www_authenticate]);
  answer.retryAfter = std::string(response[http::field::retry_after]);
  answer.frameOptions = std::string(response["X-Frame-Options"]);
  answer.body = response.body();
  return answer;
}

// A raw TCP connection to the server on loopback.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawClient() { close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return connected_; }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Whether the server closed the connection within `timeout`; what it sent before is kept.
  bool ClosedWithin(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      char chunk[4096];
      const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) {
        return true;
      }
      received_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  const std::string& Received() const { return received_; }

 private:
  int fd_;
  bool connected_ = false;
  std::string received_;
};

class WebConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "runs only inside a private network namespace (scripts/test.sh)";
    }
    // A CA of the test's own, a server certificate for 127.0.0.1 signed by it, and a key that
    // belongs to neither.
    RunOrThrow(
        "cd '" + dir_.Path().string() +
        "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
        " -keyout ca.key -out ca.crt -days 2 -subj /CN=lanspotter-test-ca 2>&1"
        " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
        " -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>&1"
        " && printf 'subjectAltName=IP:127.0.0.1\\n' > server.ext"
        " && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial"
        " -days 2 -extfile server.ext -out server.crt 2>&1"
        " && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out other.key 2>&1");
    registry_.MergeReceiver(
        Device("10.0.0.2", "RX-300", "rx-roof", "1.0", "AA:BB:CC:00:00:01", "", ""));
    fleet_.Update(agent::UnixSeconds());
  }

  std::string CaFile() const { return (dir_ / "ca.crt").string(); }

  // Writes `yaml` as the web configuration and starts the server with it.
  void Start(const std::string& yaml, agent::HttpLimits limits = {}) {
    WriteAll(dir_ / "web.yml", yaml);
    const agent::WebSecurityLoad loaded = agent::LoadWebSecurity((dir_ / "web.yml").string());
    ASSERT_TRUE(loaded.security) << loaded.error;
    server_ = std::make_unique<agent::MetricsServer>(
        [this] {
          return agent::MetricsText(fleet_.Devices(agent::UnixSeconds()), {1, 0},
                                    ProgramVersionInfo().ProgramVersion, "linux64");
        },
        [this] { return agent::TargetsJson(fleet_.Devices(agent::UnixSeconds())); }, limits);
    std::string error;
    ASSERT_TRUE(server_->Start({"127.0.0.1", 0}, error, loaded.security)) << error;
  }

  // TLS with the certificate above and the users given (name, then hash).
  std::string Config(const std::vector<std::pair<std::string, std::string>>& users) const {
    std::string yaml =
        "tls_server_config:\n"
        "  cert_file: server.crt\n"
        "  key_file: server.key\n"
        "basic_auth_users:\n";
    for (const auto& [name, hash] : users) {
      yaml += "  " + name + ": '" + hash + "'\n";
    }
    return yaml;
  }

  TempDir dir_{"web-config"};
  DeviceRegistry registry_;
  agent::FleetView fleet_{registry_};
  std::unique_ptr<agent::MetricsServer> server_;
};

// Every path asks for the password; the right one gets each page with its exact type.
TEST_F(WebConfigTest, EveryPathAsksForThePasswordAndEachAnswerSaysWhatItIs) {
  Start(Config({{"alice", Bcrypt("s3cret", 4)}, {"bob", Bcrypt("hunter2", 4, "$2b$")}}));
  const std::string right = BasicHeader("alice", "s3cret");
  struct Case {
    const char* name;
    http::verb method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> fields;
    unsigned status;
    std::string contentType;
  };
  const std::string kText = "text/plain; charset=utf-8";
  const Case cases[] = {
      {"no credentials", http::verb::get, "/metrics", {}, 401, kText},
      {"no credentials for /", http::verb::get, "/", {}, 401, kText},
      {"no credentials for an unknown path", http::verb::get, "/nothing", {}, 401, kText},
      {"wrong password",
       http::verb::get,
       "/metrics",
       {{"Authorization", BasicHeader("alice", "s3cret!")}},
       401,
       kText},
      {"another user's password",
       http::verb::get,
       "/metrics",
       {{"Authorization", BasicHeader("bob", "s3cret")}},
       401,
       kText},
      {"unknown user",
       http::verb::get,
       "/metrics",
       {{"Authorization", BasicHeader("mallory", "s3cret")}},
       401,
       kText},
      {"password cut at a NUL",
       http::verb::get,
       "/metrics",
       {{"Authorization", BasicHeader("alice", std::string("s3cret\0x", 8))}},
       401,
       kText},
      {"not Basic", http::verb::get, "/metrics", {{"Authorization", "Bearer s3cret"}}, 401, kText},
      {"not base64", http::verb::get, "/metrics", {{"Authorization", "Basic !!!!"}}, 401, kText},
      {"two Authorization fields",
       http::verb::get,
       "/metrics",
       {{"Authorization", right}, {"Authorization", right}},
       401,
       kText},
      {"metrics",
       http::verb::get,
       "/metrics",
       {{"Authorization", right}},
       200,
       "text/plain; version=0.0.4; charset=utf-8"},
      {"metrics again, remembered",
       http::verb::get,
       "/metrics?x=1",
       {{"Authorization", right}},
       200,
       "text/plain; version=0.0.4; charset=utf-8"},
      {"the second user",
       http::verb::get,
       "/metrics",
       {{"Authorization", BasicHeader("bob", "hunter2")}},
       200,
       "text/plain; version=0.0.4; charset=utf-8"},
      {"scheme in capitals",
       http::verb::get,
       "/targets",
       {{"Authorization", "BASIC " + right.substr(6)}},
       200,
       "application/json"},
      {"the index page",
       http::verb::get,
       "/",
       {{"Authorization", right}},
       200,
       "text/html; charset=utf-8"},
      {"HEAD",
       http::verb::head,
       "/metrics",
       {{"Authorization", right}},
       200,
       "text/plain; version=0.0.4; charset=utf-8"},
      {"unknown path", http::verb::get, "/nothing", {{"Authorization", right}}, 404, kText},
      {"POST", http::verb::post, "/metrics", {{"Authorization", right}}, 405, kText},
  };
  for (const Case& c : cases) {
    const Answer answer = HttpsRequest(server_->Port(), CaFile(), c.target, c.fields, c.method);
    ASSERT_EQ(answer.error, "") << c.name;
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    EXPECT_EQ(answer.contentType, c.contentType) << c.name;
    EXPECT_EQ(answer.challenge, c.status == 401 ? "Basic realm=\"lanspotter\"" : "") << c.name;
    if (c.status == 200 && c.target == "/") {
      EXPECT_NE(answer.body.find("lanspotter-scan " + ProgramVersionInfo().ProgramVersion),
                std::string::npos)
          << answer.body;
      EXPECT_NE(answer.body.find("href=\"metrics\""), std::string::npos) << answer.body;
    }
    if (c.status == 401) {
      EXPECT_EQ(answer.body.find("lanspotter_"), std::string::npos) << c.name;
    }
  }
}

// Plain HTTP is told to use HTTPS and gets nothing else; TLS before 1.2 gets nothing, while the
// same client at TLS 1.2 is served.
TEST_F(WebConfigTest, PlainHttpAndOldTlsAreRefused) {
  Start(Config({{"alice", Bcrypt("s3cret", 4)}}));
  const std::vector<std::pair<std::string, std::string>> right{
      {"Authorization", BasicHeader("alice", "s3cret")}};

  RawClient plain(server_->Port());
  ASSERT_TRUE(plain.Connected());
  plain.Send("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n" + right[0].first + ": " +
             right[0].second + "\r\n\r\n");
  EXPECT_TRUE(plain.ClosedWithin(5s));
  EXPECT_EQ(plain.Received().rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << plain.Received();
  EXPECT_NE(plain.Received().find("\r\n\r\nThis port speaks HTTPS: ask for https://.\n"),
            std::string::npos)
      << plain.Received();
  EXPECT_EQ(plain.Received().find("lanspotter_"), std::string::npos) << plain.Received();

  const Answer old =
      HttpsRequest(server_->Port(), CaFile(), "/metrics", right, http::verb::get, TLS1_1_VERSION);
  EXPECT_NE(old.error.find("protocol version"), std::string::npos) << old.error;
  EXPECT_EQ(old.status, 0u);

  const Answer v12 =
      HttpsRequest(server_->Port(), CaFile(), "/metrics", right, http::verb::get, TLS1_2_VERSION);
  EXPECT_EQ(v12.error, "");
  EXPECT_EQ(v12.status, 200u);
  const Answer v13 =
      HttpsRequest(server_->Port(), CaFile(), "/metrics", right, http::verb::get, TLS1_3_VERSION);
  EXPECT_EQ(v13.status, 200u) << v13.error;
}

// With RequireAndVerifyClientCert only a client with a certificate from the client CA gets in;
// the password is still asked, and the file's headers come with every answer.
TEST_F(WebConfigTest, AClientCertificateIsRequiredWhenTheFileAsksForOne) {
  // The client's certificate comes from a CA of its own; the server's CA signs nothing for
  // clients.
  RunOrThrow("cd '" + dir_.Path().string() +
             "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
             " -keyout client-ca.key -out client-ca.crt -days 2 -subj /CN=clients 2>&1"
             " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
             " -keyout client.key -out client.csr -subj /CN=prometheus 2>&1"
             " && openssl x509 -req -in client.csr -CA client-ca.crt -CAkey client-ca.key"
             " -CAcreateserial -days 2 -out client.crt 2>&1");
  Start(
      "tls_server_config:\n"
      "  cert_file: server.crt\n"
      "  key_file: server.key\n"
      "  client_auth_type: RequireAndVerifyClientCert\n"
      "  client_ca_file: client-ca.crt\n"
      "http_server_config:\n"
      "  headers:\n"
      "    X-Frame-Options: deny\n"
      "basic_auth_users:\n"
      "  alice: '" +
      Bcrypt("s3cret", 4) + "'\n");
  const std::vector<std::pair<std::string, std::string>> right{
      {"Authorization", BasicHeader("alice", "s3cret")}};
  const std::string cert = (dir_ / "client.crt").string();
  const std::string key = (dir_ / "client.key").string();
  const Answer without = HttpsRequest(server_->Port(), CaFile(), "/metrics", right);
  EXPECT_EQ(without.status, 0u);
  EXPECT_NE(without.error, "");
  // A certificate that the server's CA signed is not one of the client CA's.
  const Answer wrongCa =
      HttpsRequest(server_->Port(), CaFile(), "/metrics", right, http::verb::get, 0,
                   (dir_ / "server.crt").string(), (dir_ / "server.key").string());
  EXPECT_EQ(wrongCa.status, 0u);
  const Answer noPassword =
      HttpsRequest(server_->Port(), CaFile(), "/metrics", {}, http::verb::get, 0, cert, key);
  EXPECT_EQ(noPassword.status, 401u) << noPassword.error;
  // The file's headers come with every answer, refusals too.
  EXPECT_EQ(noPassword.frameOptions, "deny");
  const Answer both =
      HttpsRequest(server_->Port(), CaFile(), "/metrics", right, http::verb::get, 0, cert, key);
  EXPECT_EQ(both.status, 200u) << both.error;
  EXPECT_EQ(both.frameOptions, "deny");
}

// The file's TLS versions, cipher suites (by their IANA names) and curves are what a client
// gets, as openssl s_client sees it.
TEST_F(WebConfigTest, TheFilesTlsSettingsAreWhatClientsGet) {
  Start(
      "tls_server_config:\n"
      "  cert_file: server.crt\n"
      "  key_file: server.key\n"
      "  max_version: TLS12\n"
      "  cipher_suites: [TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256]\n"
      "  curve_preferences: [CurveP256]\n");
  struct Case {
    const char* name;
    std::string options;
    bool connects;
  };
  const Case cases[] = {
      {"TLS 1.2 with the suite and the curve",
       "-tls1_2 -cipher ECDHE-ECDSA-AES128-GCM-SHA256 -groups P-256", true},
      {"TLS 1.3", "-tls1_3", false},
      {"another suite", "-tls1_2 -cipher ECDHE-ECDSA-AES256-GCM-SHA384", false},
      {"another curve", "-tls1_2 -groups P-384", false},
  };
  std::vector<std::unique_ptr<ChildProcess>> clients;
  for (const Case& c : cases) {
    clients.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
        "sh", "-c",
        "openssl s_client -connect 127.0.0.1:" + std::to_string(server_->Port()) + " -CAfile '" +
            CaFile() + "' -verify_return_error " + c.options + " < /dev/null"}));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const int code = clients[i]->Wait(10s);
    EXPECT_EQ(code == 0, cases[i].connects) << cases[i].name << ": " << code << "\n"
                                            << clients[i]->Stderr();
  }
}

// A handshake that stalls is cut at the request header's time, and stalled handshakes make room
// at the connection limit like idle connections do.
TEST_F(WebConfigTest, AStalledHandshakeIsCutAndMakesRoomAtTheLimit) {
  agent::HttpLimits limits;
  limits.maxConnections = 4;
  limits.requestTime = 1000ms;
  Start(Config({{"alice", Bcrypt("s3cret", 4)}}), limits);
  std::vector<std::unique_ptr<RawClient>> stalled;
  for (int i = 0; i < 6; ++i) {
    stalled.push_back(std::make_unique<RawClient>(server_->Port()));
    ASSERT_TRUE(stalled.back()->Connected());
    // The first bytes of a TLS record holding a ClientHello, and then nothing.
    stalled.back()->Send(std::string("\x16\x03\x01\x02\x00", 5));
  }
  const Answer answer = HttpsRequest(server_->Port(), CaFile(), "/metrics",
                                     {{"Authorization", BasicHeader("alice", "s3cret")}});
  EXPECT_EQ(answer.status, 200u) << answer.error;
  EXPECT_TRUE(stalled.front()->ClosedWithin(2s));
  // The newest one is cut by the time limit, not at once.
  EXPECT_FALSE(stalled.back()->ClosedWithin(200ms));
  EXPECT_TRUE(stalled.back()->ClosedWithin(5s));
}

// bcrypt runs beside the server's thread: while a slow hash is being checked, a scraper whose
// password passed before is answered at once, and checks beyond the queue's bound are refused
// with 503 instead of piling up.
TEST_F(WebConfigTest, PasswordChecksDoNotHoldUpOtherClients) {
  // zed's hash (of "slow", made once: cost 14 takes one to a few seconds to check) keeps the
  // checking thread busy; alice's is cheap.
  Start(Config({{"alice", Bcrypt("s3cret", 4)},
                {"zed", "$2y$14$VbEVVeQcuDOPEc4SBnBCsuc1QiztSJkf69dEXUyxSe/XAlM.VdU1i"}}));
  const std::vector<std::pair<std::string, std::string>> alice{
      {"Authorization", BasicHeader("alice", "s3cret")}};
  ASSERT_EQ(HttpsRequest(server_->Port(), CaFile(), "/metrics", alice).status, 200u);

  std::mutex mutex;
  std::vector<Answer> slowAnswers;
  std::vector<std::thread> slow;
  for (int i = 0; i < 17; ++i) {
    slow.emplace_back([&] {
      Answer answer = HttpsRequest(server_->Port(), CaFile(), "/metrics",
                                   {{"Authorization", BasicHeader("zed", "guess")}});
      const std::lock_guard lock(mutex);
      slowAnswers.push_back(std::move(answer));
    });
  }
  // Wait until one of them was refused for the full queue: then 16 checks wait for bcrypt.
  Answer busy;
  for (int tries = 0; tries < 500 && busy.status != 503; ++tries) {
    std::this_thread::sleep_for(10ms);
    const std::lock_guard lock(mutex);
    for (const Answer& a : slowAnswers) {
      busy = a.status == 503 ? a : busy;
    }
  }
  EXPECT_EQ(busy.status, 503u);
  EXPECT_EQ(busy.retryAfter, "1");
  const Answer fast = HttpsRequest(server_->Port(), CaFile(), "/metrics", alice);
  EXPECT_EQ(fast.status, 200u) << fast.error;
  {
    // Checked one after another, the wrong guesses are still waiting but one or two.
    const std::lock_guard lock(mutex);
    EXPECT_LE(slowAnswers.size(), 3u);
  }
  // Stopping does not wait for the queue: the one check under way ends, the others are dropped.
  server_->Stop();
  for (std::thread& t : slow) {
    t.join();
  }
}

// Debian's Prometheus scrapes over TLS, checks the certificate against the test's CA and sends
// the password; with a wrong password the target is down.
TEST_F(WebConfigTest, PrometheusScrapesOverTlsWithAPassword) {
  Start(Config({{"prometheus", Bcrypt("scrape-pw", 6)}}));
  // The exporters' own reader takes the file too.
  ChildProcess check({"promtool", "check", "web-config", (dir_ / "web.yml").string()});
  EXPECT_EQ(check.Wait(10s), 0) << check.Stdout() << check.Stderr();
  const std::string target = "127.0.0.1:" + std::to_string(server_->Port());
  const std::string job =
      "    scheme: https\n"
      "    tls_config:\n"
      "      ca_file: " +
      CaFile() +
      "\n"
      "    static_configs:\n"
      "      - targets: ['" +
      target + "']\n";
  WriteAll(dir_ / "prometheus.yml",
           "global:\n"
           "  scrape_interval: 1s\n"
           "scrape_configs:\n"
           "  - job_name: lanspotter\n"
           "    basic_auth:\n"
           "      username: prometheus\n"
           "      password: scrape-pw\n" +
               job +
               "  - job_name: wrong-password\n"
               "    basic_auth:\n"
               "      username: prometheus\n"
               "      password: guess\n" +
               job);
  ChildProcess prometheus({"prometheus", "--config.file=" + (dir_ / "prometheus.yml").string(),
                           "--storage.tsdb.path=" + (dir_ / "data").string(),
                           "--web.listen-address=127.0.0.1:19091"});
  httplib::Client api("127.0.0.1", 19091);
  api.set_connection_timeout(2s);
  nlohmann::json up;
  std::string text;
  const auto until = std::chrono::steady_clock::now() + 30s;
  bool both = false;
  while (!both && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(200ms);
    const auto result = api.Get("/api/v1/query?query=up");
    if (!result || result->status != 200) {
      continue;
    }
    text = result->body;
    up = nlohmann::json::parse(text)["data"]["result"];
    both = up.size() == 2;
  }
  ASSERT_TRUE(both) << text << prometheus.Stderr();
  for (const auto& series : up) {
    const std::string name = series["metric"]["job"];
    EXPECT_EQ(series["value"][1], name == "lanspotter" ? "1" : "0") << text;
  }
  const auto devices = api.Get("/api/v1/query?query=lanspotter_devices");
  ASSERT_TRUE(devices);
  EXPECT_NE(devices->body.find(R"(,"1"]})"), std::string::npos) << devices->body;
  const auto targets = api.Get("/api/v1/targets");
  ASSERT_TRUE(targets);
  EXPECT_NE(targets->body.find("401 Unauthorized"), std::string::npos) << targets->body;
  prometheus.Terminate();
}

// A bad file is one line and exit 2 before anything listens; the exporters' own reader refuses
// the same files but where this server is stricter.
TEST_F(WebConfigTest, ABadFileEndsTheStartWithOneLine) {
  const std::string hash = Bcrypt("s3cret", 4);
  const std::string tls =
      "tls_server_config:\n"
      "  cert_file: server.crt\n";
  struct Case {
    const char* name;
    std::string yaml;
    std::string line;  // what the error line holds after the file's name
  };
  const Case cases[] = {
      {"unknown key", "tls_server_confg:\n  cert_file: server.crt\n",
       "line 1: unknown key \"tls_server_confg\""},
      {"unknown key in tls_server_config", tls + "  key_file: server.key\n  ciphers: x\n",
       "line 4: unknown key \"ciphers\" in tls_server_config"},
      {"no key", tls, "line 2: tls_server_config needs key_file (or key)"},
      {"missing certificate", "tls_server_config:\n  cert_file: none.crt\n  key_file: server.key\n",
       "cannot use the certificate in " + (dir_ / "none.crt").string() + ": "},
      {"key of another certificate", tls + "  key_file: other.key\n",
       "cannot use the key in " + (dir_ / "other.key").string() + ": key values mismatch"},
      {"TLS 1.1", tls + "  key_file: server.key\n  min_version: TLS11\n",
       "line 4: min_version TLS11: this server speaks TLS 1.2 and 1.3 only"},
      {"client CA that is not used", tls + "  key_file: server.key\n  client_ca_file: ca.crt\n",
       "line 2: client_ca_file needs client_auth_type RequireAndVerifyClientCert or "
       "VerifyClientCertIfGiven"},
      {"unknown client_auth_type", tls + "  key_file: server.key\n  client_auth_type: Maybe\n",
       "line 4: client_auth_type is one of NoClientCert, RequestClientCert, "
       "RequireAnyClientCert, VerifyClientCertIfGiven, RequireAndVerifyClientCert, not "
       "\"Maybe\""},
      {"password in the clear", "basic_auth_users:\n  alice: s3cret\n",
       "line 2: the password of alice is not a bcrypt hash"},
      {"SHA-512 crypt hash", "basic_auth_users:\n  alice: '$6$salt$abc'\n",
       "line 2: the password of alice is not a bcrypt hash"},
      {"user twice", "basic_auth_users:\n  alice: '" + hash + "'\n  alice: '" + hash + "'\n",
       "line 3: \"alice\" is given twice in basic_auth_users"},
      {"user with a colon", "basic_auth_users:\n  'a:b': '" + hash + "'\n",
       "line 2: the user name \"a:b\" is empty or has a ':'"},
      {"rate_limit", "rate_limit:\n  interval: 1s\n  burst: 20\n",
       "line 1: rate_limit is not supported by this server"},
      {"list instead of users", "basic_auth_users:\n  - alice\n",
       "line 2: basic_auth_users must be a mapping"},
      {"not YAML", "tls_server_config: [cert_file\n", "line 2: not YAML: "},
      {"not a mapping", "- tls_server_config\n", "line 1: the file must be a mapping"},
      {"unknown cipher suite",
       tls + "  key_file: server.key\n  cipher_suites: [TLS_RSA_WITH_RC4_128_MD5]\n",
       "cipher_suites: unknown or unsupported suite \"TLS_RSA_WITH_RC4_128_MD5\""},
      {"TLS settings that are not a mapping", "tls_server_config: yes\n",
       "line 1: tls_server_config must be a mapping"},
  };
  // Where this server is stricter than the exporters' own reader (promtool check web-config):
  // it speaks no TLS before 1.2, and a user name with a colon could never log in.
  const std::set<std::string> stricter{"TLS 1.1", "user with a colon"};
  const auto start = [&](const std::string& path) {
    return std::make_unique<ChildProcess>(std::vector<std::string>{
        kScan, "--watch", "--metrics", "127.0.0.1:15193", "--web-config", path});
  };
  // All at once: each ends at its start.
  std::vector<std::unique_ptr<ChildProcess>> scans;
  std::vector<std::unique_ptr<ChildProcess>> promtools;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto file = dir_ / ("bad-" + std::to_string(i) + ".yml");
    WriteAll(file, cases[i].yaml);
    scans.push_back(start(file.string()));
    promtools.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{"promtool", "check", "web-config", file.string()}));
  }
  const std::string missing = (dir_ / "missing.yml").string();
  auto missingScan = start(missing);
  auto folderScan = start(dir_.Path().string());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(scans[i]->Wait(10s), 2) << c.name;
    const std::string err = scans[i]->Stderr();
    const std::string head = "lanspotter-scan: --web-config " +
                             (dir_ / ("bad-" + std::to_string(i) + ".yml")).string() + ": ";
    EXPECT_EQ(err.rfind(head + c.line, 0), 0u) << c.name << "\n" << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << "\n" << err;
    EXPECT_EQ(promtools[i]->Wait(10s), stricter.count(c.name) ? 0 : 1)
        << c.name << ": " << promtools[i]->Stdout() << promtools[i]->Stderr();
  }
  EXPECT_EQ(missingScan->Wait(10s), 2);
  EXPECT_EQ(missingScan->Stderr(), "lanspotter-scan: --web-config " + missing +
                                       ": cannot read it (not a regular file, or missing)\n");
  EXPECT_EQ(folderScan->Wait(10s), 2);
  EXPECT_EQ(folderScan->Stderr(), "lanspotter-scan: --web-config " + dir_.Path().string() +
                                      ": cannot read it (not a regular file, or missing)\n");
}

}  // namespace
}  // namespace lanspotter::test
