// The update check against a real HTTP server on a loopback address.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/update_command.h"
#include "diag/build_settings.h"
#include "diag/program_version.h"
#include "http/loopback_server.h"
#include "support/header_trickler.h"
#include "support/terminal_safe.h"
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
  void TearDown() override {
    unsetenv("LANSPOTTER_UPDATE_URL");
    CoreTest::TearDown();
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
    setenv("LANSPOTTER_UPDATE_URL", server_->Url(kPath).c_str(), 1);
  }

  std::vector<std::string> UserAgents() {
    std::lock_guard lock(mutex_);
    return userAgents_;
  }

  std::unique_ptr<LoopbackServer> server_;

 private:
  std::mutex mutex_;
  std::vector<std::string> userAgents_;
};

std::string Document(const std::string& platformMembers) {
  return R"({"win64": {"version": "0.1", "download": "http://w/"}, ")" + kPlatform + R"(": {)" +
         platformMembers + "}}";
}

const std::vector<std::string> kNoDocumentEntries{
    "[e] FetchJS: Error getting version: no document",
    "[e] FetchJS: Error getting download: no document",
    "[i] Update: Update: No new version found",
};

struct CheckCase {
  const char* name;
  std::string programVersion;
  Answer answer;
  std::vector<std::string> entries;  // after the parser's error entry when `parseError`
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
  std::vector<std::string> log = LogTail();
  if (c.parseError) {
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().rfind("[e] Update: [json.exception.", 0), 0u) << log.front();
    log.erase(log.begin());
  }
  EXPECT_EQ(log, c.entries);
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
        CheckCase{"OlderVersionCountsAsNew",
                  "2.0",
                  {Document(R"("version": "1.9", "download": "http://dl/1.9")")},
                  {"[i] FetchJS: version: 1.9", "[i] FetchJS: download: http://dl/1.9",
                   "[w] Update: A new version of this tool is avaliable: 1.9"},
                  false,
                  "http://dl/1.9",
                  true},
        CheckCase{"SameVersion",
                  "2.0-rc",
                  {Document(R"("version": "2.0-rc", "download": "http://dl/2.0")")},
                  {"[i] FetchJS: version: 2.0-rc", "[i] FetchJS: download: http://dl/2.0",
                   "[i] Update: Update: No new version found"},
                  false,
                  "http://dl/2.0",
                  false},
        CheckCase{"CaseDifferentVersionCountsAsNew",
                  "2.0-rc",
                  {Document(R"("version": "2.0-RC", "download": "http://dl/2.0")")},
                  {"[i] FetchJS: version: 2.0-RC", "[i] FetchJS: download: http://dl/2.0",
                   "[w] Update: A new version of this tool is avaliable: 2.0-RC"},
                  false,
                  "http://dl/2.0",
                  true},
        CheckCase{"EmptyVersion",
                  "2.0",
                  {Document(R"("version": "", "download": "http://dl/")")},
                  {"[i] FetchJS: version: ", "[i] FetchJS: download: http://dl/",
                   "[i] Update: Update: No new version found"},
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
                   "[i] Update: Update: No new version found"},
                  false,
                  "",
                  false},
        CheckCase{"MemberNamesAreCaseSensitive",
                  "2.0",
                  {Document(R"("Version": "2.1", "Download": "http://dl/")")},
                  {"[e] FetchJS: Error getting version: no member " + kPlatform + ".version",
                   "[e] FetchJS: Error getting download: no member " + kPlatform + ".download",
                   "[i] Update: Update: No new version found"},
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
        CheckCase{"InvalidJson", "2.0", {"<html>oops</html>"}, kNoDocumentEntries, true, "", false},
        // Valid syntax, but a number no double holds: the parser refuses it all the same.
        CheckCase{"NumberOutOfRange",
                  "2.0",
                  {Document(R"("version": "2.1", "size": 1e999)")},
                  kNoDocumentEntries,
                  true,
                  "",
                  false},
        CheckCase{"EmptyAnswer", "2.0", {""}, kNoDocumentEntries, false, "", false},
        CheckCase{"HttpError",
                  "2.0",
                  {Document(R"("version": "2.1", "download": "http://dl/")"), 500},
                  kNoDocumentEntries,
                  false,
                  "",
                  false},
        CheckCase{"AnswerTooLarge",
                  "2.0",
                  {Document(R"("version": "2.1", "download": ")" +
                            std::string(kUpdateBodyCap, 'x') + "\"")},
                  kNoDocumentEntries,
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
  server_.reset();
  setenv("LANSPOTTER_UPDATE_URL", url.c_str(), 1);
  const UpdateCheckResult result = RunUpdateCheck("2.0", 0);
  EXPECT_TRUE(result.Ran);
  EXPECT_EQ(result.DownloadURL, "");
  EXPECT_FALSE(result.BadgeVisible);
  EXPECT_EQ(LogTail(), kNoDocumentEntries);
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
    EXPECT_EQ(FetchUpdateAnswer(url, "LanSpotter-2.0-" + kPlatform), body) << url;
  }
  // A redirect without a place to go, and one to a scheme the check does not speak.
  for (const std::string& location : {std::string(), std::string("ftp://") + otherHost + "/b"}) {
    EXPECT_EQ(FetchUpdateAnswer(first.Url("/a/start?to=" + location), "agent"), "") << location;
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
    setenv("LANSPOTTER_UPDATE_URL", url.c_str(), 1);
    const int connections = trickler.Connections();
    const auto start = std::chrono::steady_clock::now();
    const UpdateCheckResult result = RunUpdateCheck("2.0", 0, 2s);
    // Loose: without a deadline the check lasts as long as the service trickles.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 12s) << url;
    EXPECT_EQ(trickler.Connections(), connections + 1) << url;
    EXPECT_TRUE(result.Ran);
    EXPECT_EQ(result.DownloadURL, "");
    EXPECT_FALSE(result.BadgeVisible);
    EXPECT_EQ(LogTail(), kNoDocumentEntries) << url;
  }
}

TEST(UpdateURL, DefaultsToTheBuildsUpdateHost) {
  unsetenv("LANSPOTTER_UPDATE_URL");
  EXPECT_EQ(UpdateURL(),
            "http://" + std::string(kUpdateHost) + "/lanspotter/lanspotter-maintain.php");
}

struct CommandCase {
  const char* name;
  bool newer;
  int exitCode;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdateCommand : public UpdateCheck, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(UpdateCommand, PrintsTheFindingAndExitsWithItsCode) {
  const std::string current = ProgramVersionInfo().ProgramVersion;
  ASSERT_FALSE(current.empty());
  const std::string named = GetParam().newer ? current + ".1" : current;
  Serve({Document(R"("version": ")" + named + R"(", "download": "http://dl/x")")});
  cli::ScanOptions options;
  options.checkUpdate = true;
  options.log = true;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(cli::RunUpdateCommand(options, out, err), GetParam().exitCode);
  if (GetParam().newer) {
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
  setenv("LANSPOTTER_UPDATE_URL",
         ("http://127.0.0.2:" + std::to_string(trickler.Port()) + kPath).c_str(), 1);
  cli::ScanOptions options;
  options.checkUpdate = true;
  options.log = true;
  std::ostringstream out;
  std::ostringstream err;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(cli::RunUpdateCommand(options, out, err), 0);
  // Loose: the fault held the command for as long as the service lived.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kUpdateDeadline + 25s);
  EXPECT_EQ(trickler.Connections(), 1);
  EXPECT_EQ(out.str(), "no new version found\n");
  std::size_t at = 0;
  for (const std::string& entry : kNoDocumentEntries) {
    at = err.str().find(entry, at);
    EXPECT_NE(at, std::string::npos) << entry << " in order in\n" << err.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Update, UpdateCommand,
                         ::testing::Values(CommandCase{"NewerVersion", true, 3},
                                           CommandCase{"SameVersion", false, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// A hostile service: what it names reaches the terminal written out, and an address that is no
// http or https address with a host is not printed at all.
struct HostileCase {
  const char* name;
  std::string version;   // JSON string contents, escapes allowed
  std::string download;  // likewise
  std::string printed;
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
  EXPECT_EQ(cli::RunUpdateCommand(options, out, err), cli::kExitNewVersion);
  EXPECT_EQ(out.str(), c.printed);
  EXPECT_EQ(FirstTerminalControl(out.str()), std::string::npos) << out.str();
  EXPECT_EQ(FirstTerminalControl(err.str()), std::string::npos) << err.str();
}

INSTANTIATE_TEST_SUITE_P(
    Update, UpdateCommandHostile,
    ::testing::Values(
        HostileCase{"TitleSequenceInVersion", R"(9.9\u001b]0;owned\u0007)",
                    "https://dl.example.com/",
                    "new version 9.9\\x1b]0;owned\\x07 available: https://dl.example.com/\n"},
        HostileCase{"NulAndC1InVersion", R"(9\u0000.9\u009b2J)", "http://dl/x",
                    "new version 9\\x00.9\\u009b2J available: http://dl/x\n"},
        HostileCase{"EscapeInAddress", "9.9", R"(http://dl/\u001b[2J)",
                    "new version 9.9 available\n"},
        HostileCase{"FileAddress", "9.9", "file:///etc/passwd", "new version 9.9 available\n"},
        HostileCase{"ScriptAddress", "9.9", "javascript:alert(1)", "new version 9.9 available\n"},
        HostileCase{"NoHost", "9.9", "https:///download", "new version 9.9 available\n"},
        HostileCase{"LineBreakInAddress", "9.9", R"(http://dl/\r\nnew version 10 available: x)",
                    "new version 9.9 available\n"},
        HostileCase{"EmptyAddress", "9.9", "", "new version 9.9 available\n"},
        HostileCase{
            "UnicodeVersionStays", "9.9-\u00e9t\u00e9", "HTTPS://DL.example.com:8443/a?b#c",
            "new version 9.9-\xc3\xa9t\xc3\xa9 available: HTTPS://DL.example.com:8443/a?b#c\n"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace lanspotter::test
