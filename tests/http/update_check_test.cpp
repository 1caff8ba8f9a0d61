// The update check against a real HTTP server on a loopback address.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/update_command.h"
#include "diag/build_settings.h"
#include "diag/program_version.h"
#include "http/loopback_server.h"
#include "support/header_trickler.h"
#include "support/netns.h"
#include "support/scoped_env.h"
#include "support/terminal_safe.h"
#include "support/thread_netns.h"
#include "unit/core_fixture.h"
#include "update/update_check.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

const std::string kPath = "/lanspotter/lanspotter-maintain.php";
const std::string kPlatform(PlatformName);

// The service's answer to the check.
struct Answer {
  std::string body;
  int status = 200;
};

class UpdateCheck : public CoreTest {
 protected:
  // Points the check at `url` until the test ends.
  void PointAt(const std::string& url) {
    updateUrl_.reset();
    updateUrl_.emplace("LANSPOTTER_UPDATE_URL", url);
  }

  // Serves `answer` as the update service and points the check at it.
  void Serve(const Answer& answer) {
    server_ = std::make_unique<LoopbackServer>(
        "127.0.0.2", [this, answer](httplib::Server& s, const LoopbackServer&) {
          s.Get(kPath, [this, answer](const httplib::Request& req, httplib::Response& res) {
            {
              std::lock_guard lock(mutex_);
              userAgents_.push_back(req.get_header_value("User-Agent"));
            }
            res.status = answer.status;
            if (answer.status == 302) {
              res.set_header("Location", "/moved");
            } else {
              res.set_content(answer.body, "application/json");
            }
          });
          s.Get("/moved", [answer](const httplib::Request&, httplib::Response& res) {
            res.set_content(answer.body, "application/json");
          });
        });
    ASSERT_GT(server_->Port(), 0);
    PointAt(server_->Url(kPath));
  }

  std::vector<std::string> UserAgents() {
    std::lock_guard lock(mutex_);
    return userAgents_;
  }

  std::unique_ptr<LoopbackServer> server_;
  std::optional<ScopedEnv> updateUrl_;

 private:
  std::mutex mutex_;
  std::vector<std::string> userAgents_;
};

std::string Document(const std::string& platformMembers) {
  return R"({"win64": {"version": "0.1", "download": "http://w/"}, ")" + kPlatform + R"(": {)" +
         platformMembers + "}}";
}

const std::string kFailed = "[e] Update: update check failed: ";

// The entries of a check without a document that failed for `reason`.
std::vector<std::string> NoDocumentEntries(const std::string& reason) {
  return {"[e] FetchJS: Error getting version: no document",
          "[e] FetchJS: Error getting download: no document", kFailed + reason};
}

// Whether `log` holds the entries of a check without a document whose reason begins with
// `reasonStart`.
::testing::AssertionResult FailedWithoutDocument(std::vector<std::string> log,
                                                 const std::string& reasonStart) {
  if (log.size() != 3 || log.back().rfind(kFailed + reasonStart, 0) != 0) {
    return ::testing::AssertionFailure() << "log: " << ::testing::PrintToString(log);
  }
  log.back() = kFailed + reasonStart;
  if (log != NoDocumentEntries(reasonStart)) {
    return ::testing::AssertionFailure() << "log: " << ::testing::PrintToString(log);
  }
  return ::testing::AssertionSuccess();
}

// A version text of a quarter megabyte, as logged: its start and its length.
const std::string kHugeVersion(250000, '7');

struct CheckCase {
  const char* name;
  std::string programVersion;
  Answer answer;
  std::vector<std::string> entries;  // after the parser's error entry when `parseError`;
                                     // "{port}" stands for the service's port
  bool parseError;
  std::string downloadURL;
  bool badge;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdateCheckTable : public UpdateCheck, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(UpdateCheckTable, GivesItsEntriesAndEffects) {
  const CheckCase& c = GetParam();
  Serve(c.answer);
  const UpdateCheckResult result = RunUpdateCheck(c.programVersion, 0);
  EXPECT_TRUE(result.Ran);
  EXPECT_EQ(result.DownloadURL, c.downloadURL);
  EXPECT_EQ(result.BadgeVisible, c.badge);
  std::vector<std::string> entries = c.entries;
  for (std::string& entry : entries) {
    if (const std::size_t at = entry.find("{port}"); at != std::string::npos) {
      entry.replace(at, 6, std::to_string(server_->Port()));
    }
  }
  std::vector<std::string> log = LogTail();
  if (c.parseError) {
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().rfind("[e] Update: [json.exception.", 0), 0u) << log.front();
    log.erase(log.begin());
  }
  EXPECT_EQ(log, entries);
  EXPECT_EQ(UserAgents().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Update, UpdateCheckTable,
    ::testing::Values(
        CheckCase{"NewVersion",
                  "2.0",
                  {Document(R"("version": "2.1", "download": "http://dl/2.1")")},
                  {"[i] FetchJS: version: 2.1", "[i] FetchJS: download: http://dl/2.1",
                   "[w] Update: A new version of this tool is avaliable: 2.1"},
                  false,
                  "http://dl/2.1",
                  true},
        CheckCase{"OlderVersionIsNoNewVersion",
                  "2.0.0.0",
                  {Document(R"("version": "1.0.0", "download": "http://dl/1.0")")},
                  {"[i] FetchJS: version: 1.0.0", "[i] FetchJS: download: http://dl/1.0",
                   "[i] Update: the service announces version 1.0.0, not later than 2.0.0.0",
                   "[i] Update: Update: No new version found"},
                  false,
                  "http://dl/1.0",
                  false},
        CheckCase{"ShorterEqualVersionIsNoNewVersion",
                  "2.0.0.0",
                  {Document(R"("version": "2.0", "download": "http://dl/2.0")")},
                  {"[i] FetchJS: version: 2.0", "[i] FetchJS: download: http://dl/2.0",
                   "[i] Update: the service announces version 2.0, not later than 2.0.0.0",
                   "[i] Update: Update: No new version found"},
                  false,
                  "http://dl/2.0",
                  false},
        CheckCase{"LaterByANumberOfTwoDigits",
                  "2.0.0.9",
                  {Document(R"("version": "2.0.0.10", "download": "http://dl/2.0.0.10")")},
                  {"[i] FetchJS: version: 2.0.0.10", "[i] FetchJS: download: http://dl/2.0.0.10",
                   "[w] Update: A new version of this tool is avaliable: 2.0.0.10"},
                  false,
                  "http://dl/2.0.0.10",
                  true},
        CheckCase{"SameVersion",
                  "2.0-rc",
                  {Document(R"("version": "2.0-rc", "download": "http://dl/2.0")")},
                  {"[i] FetchJS: version: 2.0-rc", "[i] FetchJS: download: http://dl/2.0",
                   "[i] Update: Update: No new version found"},
                  false,
                  "http://dl/2.0",
                  false},
        CheckCase{"CaseDifferentSuffixIsNoNewVersion",
                  "2.0-rc",
                  {Document(R"("version": "2.0-RC", "download": "http://dl/2.0")")},
                  {"[i] FetchJS: version: 2.0-RC", "[i] FetchJS: download: http://dl/2.0",
                   "[i] Update: the service announces version 2.0-RC, not later than 2.0-rc",
                   "[i] Update: Update: No new version found"},
                  false,
                  "http://dl/2.0",
                  false},
        CheckCase{"EmptyVersion",
                  "2.0",
                  {Document(R"("version": "", "download": "http://dl/")")},
                  {"[i] FetchJS: version: ", "[i] FetchJS: download: http://dl/",
                   kFailed + "the answer names no version"},
                  false,
                  "http://dl/",
                  false},
        CheckCase{"VersionTrue",
                  "2.0",
                  {Document(R"("version": true, "download": "http://dl/")")},
                  {"[i] FetchJS: version: true", "[i] FetchJS: download: http://dl/",
                   kFailed + "the announced version is no version number: true"},
                  false,
                  "http://dl/",
                  false},
        CheckCase{"VersionAHugeNegativeNumber",
                  "2.0",
                  {Document(R"("version": -1e308, "download": "http://dl/")")},
                  {"[i] FetchJS: version: -1e+308", "[i] FetchJS: download: http://dl/",
                   kFailed + "the announced version is no version number: -1e+308"},
                  false,
                  "http://dl/",
                  false},
        CheckCase{"VersionOfAQuarterMegabyteIsNotLoggedWhole",
                  "2.0",
                  {Document(R"("version": ")" + kHugeVersion + R"(", "download": "http://dl/")")},
                  {"[i] FetchJS: version: " + kHugeVersion.substr(0, 64) + "... (250000 bytes)",
                   "[i] FetchJS: download: http://dl/",
                   kFailed + "the announced version is no version number: " +
                       kHugeVersion.substr(0, 32) + "... (250000 bytes)"},
                  false,
                  "http://dl/",
                  false},
        CheckCase{"VersionWithASpace",
                  "2.0",
                  {Document(R"("version": "2.1 final", "download": "http://dl/")")},
                  {"[i] FetchJS: version: 2.1 final", "[i] FetchJS: download: http://dl/",
                   kFailed + "the announced version is no version number: 2.1 final"},
                  false,
                  "http://dl/",
                  false},
        CheckCase{"DownloadMissing",
                  "2.0",
                  {Document(R"("version": "2.1")")},
                  {"[i] FetchJS: version: 2.1",
                   "[e] FetchJS: Error getting download: no member " + kPlatform + ".download",
                   "[w] Update: A new version of this tool is avaliable: 2.1"},
                  false,
                  "",
                  true},
        CheckCase{"NoMemberForThisPlatform",
                  "2.0",
                  {R"({"win64": {"version": "2.1", "download": "http://dl/"}})"},
                  {"[e] FetchJS: Error getting version: no member " + kPlatform,
                   "[e] FetchJS: Error getting download: no member " + kPlatform,
                   kFailed + "the answer names no version"},
                  false,
                  "",
                  false},
        CheckCase{"MemberNamesAreCaseSensitive",
                  "2.0",
                  {Document(R"("Version": "2.1", "Download": "http://dl/")")},
                  {"[e] FetchJS: Error getting version: no member " + kPlatform + ".version",
                   "[e] FetchJS: Error getting download: no member " + kPlatform + ".download",
                   kFailed + "the answer names no version"},
                  false,
                  "",
                  false},
        CheckCase{"ValueThatIsNoText",
                  "2.0",
                  {Document(R"("version": 3, "download": ["x"])")},
                  {"[i] FetchJS: version: 3",
                   "[e] FetchJS: Error getting download: " + kPlatform +
                       ".download is not a text but array",
                   "[w] Update: A new version of this tool is avaliable: 3"},
                  false,
                  "",
                  true},
        CheckCase{"InvalidJson",
                  "2.0",
                  {"<html>oops</html>"},
                  NoDocumentEntries("the answer is no JSON document"),
                  true,
                  "",
                  false},
        // Valid syntax, but a number no double holds: the parser refuses it all the same.
        CheckCase{"NumberOutOfRange",
                  "2.0",
                  {Document(R"("version": "2.1", "size": 1e999)")},
                  NoDocumentEntries("the answer is no JSON document"),
                  true,
                  "",
                  false},
        CheckCase{"EmptyAnswer",
                  "2.0",
                  {""},
                  NoDocumentEntries("the service sent an empty answer"),
                  false,
                  "",
                  false},
        CheckCase{"HttpError",
                  "2.0",
                  {Document(R"("version": "2.1", "download": "http://dl/")"), 500},
                  NoDocumentEntries("127.0.0.2:{port}: HTTP status 500"),
                  false,
                  "",
                  false},
        CheckCase{"AnswerTooLarge",
                  "2.0",
                  {Document(R"("version": "2.1", "download": ")" +
                            std::string(kUpdateBodyCap, 'x') + "\"")},
                  NoDocumentEntries("127.0.0.2:{port}: body larger than 262144 bytes"),
                  false,
                  "",
                  false},
        CheckCase{"RedirectIsFollowed",
                  "2.0",
                  {Document(R"("version": "2.1", "download": "http://dl/")"), 302},
                  {"[i] FetchJS: version: 2.1", "[i] FetchJS: download: http://dl/",
                   "[w] Update: A new version of this tool is avaliable: 2.1"},
                  false,
                  "http://dl/",
                  true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(UpdateCheck, ServerDownGivesNoDocumentEntries) {
  Serve({Document(R"("version": "2.1", "download": "http://dl/")")});
  const std::string url = server_->Url(kPath);
  const int port = server_->Port();
  server_.reset();
  PointAt(url);
  const UpdateCheckResult result = RunUpdateCheck("2.0", 0);
  EXPECT_TRUE(result.Ran);
  EXPECT_EQ(result.DownloadURL, "");
  EXPECT_FALSE(result.BadgeVisible);
  EXPECT_EQ(result.Failure, "cannot connect to 127.0.0.2:" + std::to_string(port));
  EXPECT_EQ(LogTail(), NoDocumentEntries(result.Failure));
}

TEST_F(UpdateCheck, EmptyProgramVersionChangesNothing) {
  Serve({Document(R"("version": "2.1", "download": "http://dl/")")});
  const UpdateCheckResult result = RunUpdateCheck("", DebugUnlockLimit);
  EXPECT_FALSE(result.Ran);
  EXPECT_TRUE(LogTail().empty());
  EXPECT_TRUE(UserAgents().empty());
}

TEST_F(UpdateCheck, UserAgentEndsInDebugFromTheUnlockLimitOn) {
  Serve({Document(R"("version": "2.0", "download": "http://dl/")")});
  RunUpdateCheck("2.0", DebugUnlockLimit - 1);
  RunUpdateCheck("2.0", DebugUnlockLimit);
  RunUpdateCheck("2.0", DebugUnlockLimit + 1);
  const std::string agent = "LanSpotter-2.0-" + kPlatform;
  EXPECT_EQ(UserAgents(), (std::vector<std::string>{agent, agent + "-debug", agent + "-debug"}));
}

// Redirects of every form, to the same host and to another one, lead to the document.
TEST_F(UpdateCheck, RedirectsOfEveryFormAreFollowed) {
  const std::string body = Document(R"("version": "2.1", "download": "http://dl/")");
  auto document = [body](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/json");
  };
  LoopbackServer other(
      "127.0.0.3", [&](httplib::Server& s, const LoopbackServer&) { s.Get("/b/doc", document); });
  LoopbackServer first("127.0.0.2", [&](httplib::Server& s, const LoopbackServer&) {
    s.Get("/a/start", [](const httplib::Request& req, httplib::Response& res) {
      res.status = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 302;
      res.set_header("Location", req.get_param_value("to"));
    });
    s.Get("/a/doc", document);
  });
  ASSERT_GT(other.Port(), 0);
  ASSERT_GT(first.Port(), 0);
  const std::string otherHost = "127.0.0.3:" + std::to_string(other.Port());
  const struct {
    std::string location;
    int status;
  } redirects[] = {{"/a/doc", 302},
                   {"doc", 302},
                   {"http://" + otherHost + "/b/doc", 302},
                   {"//" + otherHost + "/b/doc", 303},
                   {"http://" + otherHost + "/b/doc", 301},
                   {"http://" + otherHost + "/b/doc", 307}};
  for (const auto& r : redirects) {
    const std::string url =
        first.Url("/a/start?status=" + std::to_string(r.status) + "&to=" + r.location);
    EXPECT_EQ(FetchUpdateAnswer(url, "LanSpotter-2.0-" + kPlatform).body, body) << url;
  }
  // A redirect without a place to go, and one to a scheme the check does not speak.
  const struct {
    std::string location;
    std::string error;
  } refused[] = {
      {"", "127.0.0.2:" + std::to_string(first.Port()) + ": HTTP status 302"},
      {"ftp://" + otherHost + "/b", "invalid redirect address: not an http or https address"}};
  for (const auto& r : refused) {
    const UpdateAnswer answer = FetchUpdateAnswer(first.Url("/a/start?to=" + r.location), "agent");
    EXPECT_FALSE(answer.ok) << r.location;
    EXPECT_EQ(answer.body, "") << r.location;
    EXPECT_EQ(answer.error, r.error) << r.location;
  }
}

// Services that never finish their answer: one that trickles a header byte every 200 ms
// (each byte restarts the client's read time-out), and a redirect to such a service on
// another host. The check ends by its deadline as a check without an answer.
TEST_F(UpdateCheck, ATricklingServiceEndsTheCheckByItsDeadline) {
  HeaderTrickler trickler("127.0.0.3", 200ms);
  ASSERT_GT(trickler.Port(), 0);
  const std::string trickling =
      "http://127.0.0.3:" + std::to_string(trickler.Port()) + "/lanspotter/x.php";
  LoopbackServer redirecting("127.0.0.2", [&](httplib::Server& s, const LoopbackServer&) {
    s.Get(kPath, [trickling](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", trickling);
    });
  });
  ASSERT_GT(redirecting.Port(), 0);
  for (const std::string& url : {trickling, redirecting.Url(kPath)}) {
    EventLog().Reset();
    PointAt(url);
    const int connections = trickler.Connections();
    const auto start = std::chrono::steady_clock::now();
    const UpdateCheckResult result = RunUpdateCheck("2.0", 0, 2s);
    // Loose: without a deadline the check lasts as long as the service trickles.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 12s) << url;
    EXPECT_EQ(trickler.Connections(), connections + 1) << url;
    EXPECT_TRUE(result.Ran);
    EXPECT_EQ(result.DownloadURL, "");
    EXPECT_FALSE(result.BadgeVisible);
    EXPECT_TRUE(FailedWithoutDocument(
        LogTail(), "127.0.0.3:" + std::to_string(trickler.Port()) + ": no complete answer within "))
        << url;
  }
}

TEST(UpdateURL, DefaultsToTheBuildsUpdateHost) {
  const ScopedEnv noUrl("LANSPOTTER_UPDATE_URL", std::nullopt);
  EXPECT_EQ(UpdateURL(),
            "http://" + std::string(kUpdateHost) + "/lanspotter/lanspotter-maintain.php");
}

enum class Named { Later, Same, Older };

struct CommandCase {
  const char* name;
  Named named;
  int exitCode;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdateCommand : public UpdateCheck, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(UpdateCommand, PrintsTheFindingAndExitsWithItsCode) {
  const std::string current = ProgramVersionInfo().ProgramVersion;
  ASSERT_FALSE(current.empty());
  const std::string named = GetParam().named == Named::Later  ? current + ".1"
                            : GetParam().named == Named::Same ? current
                                                              : "0.9";
  Serve({Document(R"("version": ")" + named + R"(", "download": "http://dl/x")")});
  cli::ScanOptions options;
  options.checkUpdate = true;
  options.log = true;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(cli::RunUpdateCommand(options, out, err), GetParam().exitCode);
  if (GetParam().named == Named::Later) {
    EXPECT_EQ(out.str(), "new version " + named + " available: http://dl/x\n");
    EXPECT_NE(err.str().find("[w] Update: A new version of this tool is avaliable: " + named),
              std::string::npos)
        << err.str();
  } else {
    EXPECT_EQ(out.str(), "no new version found\n");
    EXPECT_NE(err.str().find("[i] Update: Update: No new version found"), std::string::npos)
        << err.str();
  }
  EXPECT_EQ(UserAgents(), std::vector<std::string>{"LanSpotter-" + current + "-" + kPlatform});
}

// The scanner's --check-update against a trickling service ends with the check's own deadline.
TEST_F(UpdateCheck, CheckUpdateCommandEndsByTheDeadline) {
  HeaderTrickler trickler("127.0.0.2", 200ms);
  ASSERT_GT(trickler.Port(), 0);
  PointAt("http://127.0.0.2:" + std::to_string(trickler.Port()) + kPath);
  cli::ScanOptions options;
  options.checkUpdate = true;
  options.log = true;
  std::ostringstream out;
  std::ostringstream err;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(cli::RunUpdateCommand(options, out, err), cli::kExitCheckFailed);
  // Loose: the fault held the command for as long as the service lived.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kUpdateDeadline + 25s);
  EXPECT_EQ(trickler.Connections(), 1);
  EXPECT_EQ(out.str(), "");
  const std::string failed =
      "lanspotter-scan: update check failed: 127.0.0.2:" + std::to_string(trickler.Port()) +
      ": no complete answer within ";
  std::size_t at = 0;
  for (const std::string& entry : NoDocumentEntries("127.0.0.2:")) {
    at = err.str().find(entry, at);
    EXPECT_NE(at, std::string::npos) << entry << " in order in\n" << err.str();
  }
  EXPECT_NE(err.str().find(failed, at), std::string::npos) << err.str();
}

// Every way the check can fail ends --check-update with exit status 4 and one line on stderr
// that says why; nothing on stdout, where "no new version found" would be a guess.
struct FailureCase {
  const char* name;
  Answer answer;
  std::string reason;  // "{port}" stands for the service's port
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdateCommandFailure : public UpdateCheck,
                             public ::testing::WithParamInterface<FailureCase> {};

void ExpectFailureLine(const cli::ScanOptions& options, const std::string& reason) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(cli::RunUpdateCommand(options, out, err), cli::kExitCheckFailed);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "lanspotter-scan: update check failed: " + reason + "\n");
}

TEST_P(UpdateCommandFailure, ExitsWithFourAndSaysWhy) {
  Serve(GetParam().answer);
  std::string reason = GetParam().reason;
  if (const std::size_t at = reason.find("{port}"); at != std::string::npos) {
    reason.replace(at, 6, std::to_string(server_->Port()));
  }
  cli::ScanOptions options;
  options.checkUpdate = true;
  ExpectFailureLine(options, reason);
}

INSTANTIATE_TEST_SUITE_P(
    Update, UpdateCommandFailure,
    ::testing::Values(
        FailureCase{"HttpError", {"{}", 500}, "127.0.0.2:{port}: HTTP status 500"},
        FailureCase{"NoDocument", {"<html>oops</html>"}, "the answer is no JSON document"},
        FailureCase{
            "NoVersion", {Document(R"("download": "http://dl/")")}, "the answer names no version"},
        FailureCase{"VersionTrue",
                    {Document(R"("version": true)")},
                    "the announced version is no version number: true"},
        FailureCase{"VersionAHugeNegativeNumber",
                    {Document(R"("version": -1e308)")},
                    "the announced version is no version number: -1e+308"},
        FailureCase{"VersionOfAQuarterMegabyte",
                    {Document(R"("version": ")" + kHugeVersion + R"(")")},
                    "the announced version is no version number: " + kHugeVersion.substr(0, 32) +
                        "... (250000 bytes)"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(UpdateCheck, CheckUpdateCommandSaysWhyItReachedNoService) {
  Serve({Document(R"("version": "2.1")")});
  const int port = server_->Port();
  const std::string url = server_->Url(kPath);
  server_.reset();
  cli::ScanOptions options;
  options.checkUpdate = true;
  const struct {
    std::string url;
    std::string reason;
  } cases[] = {
      {url, "cannot connect to 127.0.0.2:" + std::to_string(port)},
      {"http://" + std::string(14518, 'a') + "/x",
       "invalid update address: a host longer than 253 bytes"},
      {"ftp://127.0.0.2/", "invalid update address: not an http or https address"},
  };
  for (const auto& c : cases) {
    PointAt(c.url);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::RunUpdateCommand(options, out, err), cli::kExitCheckFailed) << c.reason;
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("lanspotter-scan: update check failed: " + c.reason, 0), 0u)
        << err.str();
    const std::string text = err.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

// A redirect must not make the check send a request to this machine: a service that listens
// only on loopback would answer it. The configured service sits on an address of a host's own
// (10.77.9.1 in a namespace of the test's), so that loopback is no address it was given.
class UpdateRedirect : public UpdateCheck {
 protected:
  void SetUp() override {
    UpdateCheck::SetUp();
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "makes network namespaces: runs only inside a private network namespace";
    }
    lab_ = std::make_unique<NetnsLab>();
    lab_->AddHost("pc");
    lab_->Exec("pc", "ip addr add 10.77.9.1/32 dev lo");
  }
  std::unique_ptr<NetnsLab> lab_;
};

TEST_F(UpdateRedirect, ToThisMachineIsRefusedAndNothingIsSentThere) {
  const ThreadInNamespace inside(lab_->Namespace("pc"));
  ASSERT_TRUE(inside.Entered());
  const std::string body = Document(R"("version": "99.0", "download": "http://dl/")");
  std::atomic<int> localGets{0};
  auto local = [&](httplib::Server& s, const LoopbackServer&) {
    s.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
      ++localGets;
      res.set_content(body, "application/json");
    });
  };
  LoopbackServer loopback("127.0.0.1", local);
  ASSERT_GT(loopback.Port(), 0);
  LoopbackServer loopback6("::1", local, loopback.Port());
  ASSERT_GT(loopback6.Port(), 0);
  LoopbackServer service("10.77.9.1", [&](httplib::Server& s, const LoopbackServer&) {
    s.Get("/start", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", req.get_param_value("to"));
    });
    s.Get("/doc", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/json");
    });
  });
  ASSERT_GT(service.Port(), 0);
  const std::string port = ":" + std::to_string(loopback.Port());
  const struct {
    std::string location;
    std::string refused;  // the address named in the refusal
  } cases[] = {
      {"http://127.0.0.1" + port + "/x", "127.0.0.1"},
      {"//127.0.0.1" + port + "/x", "127.0.0.1"},
      {"http://[::1]" + port + "/x", "::1"},
      {"http://localhost" + port + "/x", "127.0.0.1"},
      {"http://LOCALHOST" + port + "/x", "127.0.0.1"},
      {"http://0.0.0.0" + port + "/x", "0.0.0.0"},
      {"http://[::]" + port + "/x", "::"},
      {"http://2130706433" + port + "/x", "127.0.0.1"},
      {"http://0x7f000001" + port + "/x", "127.0.0.1"},
      {"http://0177.0.0.1" + port + "/x", "127.0.0.1"},
      {"http://127.1" + port + "/x", "127.0.0.1"},
      {"http://[::ffff:127.0.0.1]" + port + "/x", "::ffff:127.0.0.1"},
      {"http://169.254.1.1" + port + "/x", "169.254.1.1"},
      {"http://[fe80::1]" + port + "/x", "fe80::1"},
  };
  for (const auto& c : cases) {
    const UpdateAnswer answer =
        FetchUpdateAnswer(service.Url("/start?to=" + c.location), "agent", 5s);
    EXPECT_FALSE(answer.ok) << c.location;
    EXPECT_EQ(answer.error, "refused a redirect to a local address (" + c.refused + ")")
        << c.location;
  }
  EXPECT_EQ(localGets, 0);
  // The same service's redirect to its own address is followed.
  const UpdateAnswer followed = FetchUpdateAnswer(
      service.Url("/start?to=http://10.77.9.1:" + std::to_string(service.Port()) + "/doc"), "agent",
      5s);
  EXPECT_TRUE(followed.ok) << followed.error;
  EXPECT_EQ(followed.body, body);
}

INSTANTIATE_TEST_SUITE_P(Update, UpdateCommand,
                         ::testing::Values(CommandCase{"NewerVersion", Named::Later, 3},
                                           CommandCase{"SameVersion", Named::Same, 0},
                                           CommandCase{"OlderVersion", Named::Older, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// A hostile service: what it names reaches the terminal written out, and an address that is no
// http or https address with a host is not printed at all.
struct HostileCase {
  const char* name;
  std::string version;   // JSON string contents, escapes allowed
  std::string download;  // likewise
  std::string printed;
  int exitCode = cli::kExitNewVersion;  // a version text that is no version is a failure
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdateCommandHostile : public UpdateCheck,
                             public ::testing::WithParamInterface<HostileCase> {};

TEST_P(UpdateCommandHostile, PrintsNothingThatActsOnTheTerminal) {
  const HostileCase& c = GetParam();
  Serve({Document(R"("version": ")" + c.version + R"(", "download": ")" + c.download + R"(")")});
  cli::ScanOptions options;
  options.checkUpdate = true;
  options.log = true;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(cli::RunUpdateCommand(options, out, err), c.exitCode);
  EXPECT_EQ(out.str(), c.printed);
  EXPECT_EQ(FirstTerminalControl(out.str()), std::string::npos) << out.str();
  EXPECT_EQ(FirstTerminalControl(err.str()), std::string::npos) << err.str();
}

INSTANTIATE_TEST_SUITE_P(
    Update, UpdateCommandHostile,
    ::testing::Values(
        HostileCase{"TitleSequenceInVersion", R"(9.9\u001b]0;owned\u0007)",
                    "https://dl.example.com/", "", cli::kExitCheckFailed},
        HostileCase{"NulAndC1InVersion", R"(9\u0000.9\u009b2J)", "http://dl/x", "",
                    cli::kExitCheckFailed},
        HostileCase{"EscapeInAddress", "9.9", R"(http://dl/\u001b[2J)",
                    "new version 9.9 available\n"},
        HostileCase{"FileAddress", "9.9", "file:///etc/passwd", "new version 9.9 available\n"},
        HostileCase{"ScriptAddress", "9.9", "javascript:alert(1)", "new version 9.9 available\n"},
        HostileCase{"NoHost", "9.9", "https:///download", "new version 9.9 available\n"},
        HostileCase{"LineBreakInAddress", "9.9", R"(http://dl/\r\nnew version 10 available: x)",
                    "new version 9.9 available\n"},
        HostileCase{"EmptyAddress", "9.9", "", "new version 9.9 available\n"},
        HostileCase{"UnicodeVersion", "9.9-\u00e9t\u00e9", "https://dl.example.com/", "",
                    cli::kExitCheckFailed},
        HostileCase{"AddressOfMixedCase", "9.9", "HTTPS://DL.example.com:8443/a?b#c",
                    "new version 9.9 available: HTTPS://DL.example.com:8443/a?b#c\n"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace lanspotter::test
