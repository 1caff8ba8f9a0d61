#include "cli/scan_options.h"

#include <charconv>

#include "fleet/alert_post.h"

namespace lanspotter::cli {

namespace {

// Longest listening time accepted: a day.
constexpr int kMaxSeconds = 86400;
constexpr int kMaxSettleMs = kMaxSeconds * 1000;
// Longest time a silent device is kept: a year.
constexpr int kMaxForgetHours = 8760;
// Longest time the history keeps an event: ten years.
constexpr int kMaxKeepDays = 3650;

std::optional<int> ParseWholeNumber(const std::string& text, int max) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < 0 || value > max) {
    return std::nullopt;
  }
  return value;
}

std::optional<OutputFormat> ParseFormat(const std::string& text) {
  if (text == "table") {
    return OutputFormat::Table;
  }
  if (text == "csv") {
    return OutputFormat::Csv;
  }
  if (text == "json") {
    return OutputFormat::Json;
  }
  return std::nullopt;
}

}  // namespace

ParseResult ParseScanOptions(const std::vector<std::string>& args) {
  ParseResult result;
  ScanOptions& o = result.options;
  bool timingGiven = false;
  bool forgetGiven = false;
  bool notifyGiven = false;
  bool downAfterGiven = false;
  bool keepGiven = false;
  bool haDiscoveryGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (name.rfind("--", 0) == 0) {
      const auto eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
    }
    const bool takesValue =
        name == "--seconds" || name == "--settle" || name == "--interfaces" || name == "--format" ||
        name == "--metrics" || name == "--forget" || name == "--mqtt" || name == "--mqtt-cafile" ||
        name == "--history" || name == "--keep-days" || name == "--since" || name == "--device" ||
        name == "--down-after" || name == "--notify-url" || name == "--notify-format" ||
        name == "--notify-on" || name == "--ha-discovery" || name == "--web-config";
    if (takesValue && !value) {
      if (i + 1 >= args.size()) {
        result.error = "option " + name + " needs a value";
        return result;
      }
      value = args[++i];
    } else if (!takesValue && value) {
      result.error = "option " + name + " takes no value";
      return result;
    }
    if (name == "--seconds") {
      const auto seconds = ParseWholeNumber(*value, kMaxSeconds);
      if (!seconds) {
        result.error = "--seconds needs a whole number from 0 to 86400, not \"" + *value + "\"";
        return result;
      }
      o.seconds = *seconds;
      timingGiven = true;
    } else if (name == "--settle") {
      const auto settle = ParseWholeNumber(*value, kMaxSettleMs);
      if (!settle) {
        result.error = "--settle needs a whole number of milliseconds from 0 to 86400000, not \"" +
                       *value + "\"";
        return result;
      }
      o.settleMs = *settle;
      timingGiven = true;
    } else if (name == "--watch") {
      o.watch = true;
    } else if (name == "--interfaces") {
      o.interfacesFile = *value;
    } else if (name == "--format") {
      const auto format = ParseFormat(*value);
      if (!format) {
        result.error = "--format is table, csv or json, not \"" + *value + "\"";
        return result;
      }
      o.format = *format;
    } else if (name == "--metrics") {
      o.metrics = agent::ParseListenAddress(*value);
      if (!o.metrics) {
        result.error =
            "--metrics needs [ADDRESS:]PORT with a numeric IPv4 address or [IPv6] "
            "address and a port from 1 to 65535, not \"" +
            *value + "\"";
        return result;
      }
    } else if (name == "--web-config") {
      if (value->empty()) {
        result.error = "--web-config needs a file name";
        return result;
      }
      o.webConfigFile = *value;
    } else if (name == "--forget") {
      const auto hours = ParseWholeNumber(*value, kMaxForgetHours);
      if (!hours || *hours < 1) {
        result.error =
            "--forget needs a whole number of hours from 1 to 8760, not \"" + *value + "\"";
        return result;
      }
      o.forgetHours = *hours;
      forgetGiven = true;
    } else if (name == "--mqtt") {
      agent::MqttAddressParse parsed = agent::ParseMqttAddress(*value);
      if (!parsed.address) {
        result.error = "--mqtt: " + parsed.error;
        return result;
      }
      o.mqtt = std::move(parsed.address);
    } else if (name == "--mqtt-cafile") {
      if (value->empty()) {
        result.error = "--mqtt-cafile needs a file name";
        return result;
      }
      o.mqttCaFile = *value;
    } else if (name == "--notify-url") {
      // The address may carry a token: the error names the option, not the text.
      if (const AlertTargetParse target = ParseAlertTarget(*value); !target.target) {
        result.error = "--notify-url needs an http:// or https:// address: " + target.error;
        return result;
      }
      o.notifyUrl = *value;
    } else if (name == "--notify-format") {
      const auto format = ParseAlertFormat(*value);
      if (!format) {
        result.error = "--notify-format is json or text, not \"" + *value + "\"";
        return result;
      }
      o.notifyFormat = *format;
      notifyGiven = true;
    } else if (name == "--notify-on") {
      const auto kinds = ParseAlertKinds(*value);
      if (!kinds) {
        result.error = "--notify-on takes silent, back, appeared, moved apart by commas, not \"" +
                       *value + "\"";
        return result;
      }
      o.notifyOn = *kinds;
      notifyGiven = true;
    } else if (name == "--notify-test") {
      o.notifyTest = true;
    } else if (name == "--down-after") {
      const auto seconds = ParseWholeNumber(*value, kMaxForgetHours * 3600);
      if (!seconds || *seconds < kSilenceLimit) {
        result.error = "--down-after needs a whole number of seconds from 21 to 31536000, not \"" +
                       *value + "\"";
        return result;
      }
      o.downAfter = *seconds;
      downAfterGiven = true;
    } else if (name == "--history" || name == "--device") {
      if (value->empty()) {
        result.error = name + (name == "--history" ? " needs a file name" : " needs an IP or MAC");
        return result;
      }
      (name == "--history" ? o.history : o.historyDevice) = *value;
    } else if (name == "--keep-days") {
      const auto days = ParseWholeNumber(*value, kMaxKeepDays);
      if (!days || *days < 1) {
        result.error =
            "--keep-days needs a whole number of days from 1 to 3650, not \"" + *value + "\"";
        return result;
      }
      o.keepDays = *days;
      keepGiven = true;
    } else if (name == "--since") {
      o.since = ParseSince(*value);
      if (!o.since) {
        result.error =
            "--since needs days (7d), hours (12h) or a date (2026-12-01), not \"" + *value + "\"";
        return result;
      }
    } else if (name == "--ha-discovery") {
      const auto form = agent::ParseDiscoveryForm(*value);
      if (!form) {
        result.error = "--ha-discovery is device or components, not \"" + *value + "\"";
        return result;
      }
      o.haDiscovery = *form;
      haDiscoveryGiven = true;
    } else if (name == "--fr24") {
      o.fr24 = true;
    } else if (name == "--check-update") {
      o.checkUpdate = true;
    } else if (name == "--log") {
      o.log = true;
    } else if (name == "--help" || name == "-h") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    } else {
      result.error = "unknown argument \"" + args[i] + "\"";
      return result;
    }
  }
  if (o.watch && timingGiven) {
    result.error = "--watch runs until it is stopped: --seconds and --settle do not apply";
  } else if (o.watch && o.checkUpdate) {
    result.error = "--watch and --check-update do not go together";
  } else if (!o.watch && (o.metrics || forgetGiven || o.mqtt)) {
    result.error = o.metrics ? "--metrics needs --watch"
                   : o.mqtt  ? "--mqtt needs --watch"
                             : "--forget needs --watch";
  } else if (o.webConfigFile && !o.metrics) {
    result.error = "--web-config needs --metrics";
  } else if (o.mqttCaFile && !(o.mqtt && o.mqtt->tls)) {
    result.error = "--mqtt-cafile needs --mqtt with an mqtts:// address";
  } else if (o.notifyTest ? !o.notifyUrl || o.watch || o.checkUpdate
                          : (o.notifyUrl || downAfterGiven) && !o.watch) {
    result.error = o.notifyTest
                       ? "--notify-test needs --notify-url and no --watch or --check-update"
                   : o.notifyUrl ? "--notify-url needs --watch or --notify-test"
                                 : "--down-after needs --watch";
  } else if (notifyGiven && !o.notifyUrl) {
    result.error = "--notify-format and --notify-on need --notify-url";
  } else if (o.downAfter > o.forgetHours * 3600) {
    result.error = "--down-after is longer than --forget: a device would be forgotten first";
  } else if (keepGiven && !(o.watch && o.history)) {
    result.error = "--keep-days needs --watch --history FILE";
  } else if ((o.since || o.historyDevice) && (o.watch || !o.history)) {
    result.error = "--since and --device need --history FILE without --watch";
  } else if (o.history && !o.watch && (timingGiven || o.fr24 || o.checkUpdate)) {
    result.error = "--history FILE without --watch reads the history: it does not scan";
  } else if (haDiscoveryGiven && !o.mqtt) {
    result.error = "--ha-discovery needs --mqtt";
  }
  return result;
}

std::string UsageText() {
  const std::string head =
      "Usage: lanspotter-scan [--seconds N] [--settle MS] [--fr24]\n"
      "                       [--interfaces FILE] [--format table|csv|json] [--log]\n"
      "       lanspotter-scan --watch [--fr24] [--interfaces FILE]\n"
      "                       [--format table|csv|json] [--log]\n"
      "                       [--metrics [ADDRESS:]PORT [--web-config FILE]]\n"
      "                       [--forget HOURS]\n"
      "                       [--mqtt URL [--mqtt-cafile FILE]\n"
      "                       [--ha-discovery device|components]]\n"
      "                       [--history FILE [--keep-days N]]\n"
      "                       [--down-after SECONDS]\n"
      "                       [--notify-url URL [--notify-format json|text]\n"
      "                                         [--notify-on EVENTS]]\n"
      "       lanspotter-scan --history FILE [--since 7d|12h|YYYY-MM-DD]\n"
      "                       [--device IP|MAC] [--format table|csv|json]\n"
      "       lanspotter-scan --notify-url URL --notify-test [--notify-format json|text]\n"
      "       lanspotter-scan --check-update [--log]\n"
      "       lanspotter-scan --help | --version\n"
      "\n"
      "Finds the receivers of the local network by UDP broadcast (port 15192) and\n"
      "prints every device that answered.\n"
      "\n"
      "  --seconds N        listen for at most N seconds (default 3); a PING goes out\n"
      "                     every 10 s\n"
      "  --settle MS        end once no datagram has come for MS milliseconds after\n"
      "                     the last PING (default ";
  const std::string tail =
      ")\n"
      "  --watch            run until Ctrl+C or SIGTERM as the window does (a PING\n"
      "                     every 10 s, devices silent for 21 s dropped) and print one\n"
      "                     line per change: first field +, ~ or -, or with json one\n"
      "                     object per line with \"event\": added, changed or removed;\n"
      "                     a device with a MAC address at a new address while its old\n"
      "                     one fell silent: one ~ line \"moved from\" the old address\n"
      "  --metrics [ADDRESS:]PORT\n"
      "                     with --watch: serve Prometheus metrics over HTTP on PORT\n"
      "                     (usually 15193) of ADDRESS (IPv4, or IPv6 in brackets;\n"
      "                     default every address): /metrics, /targets and /\n"
      "  --web-config FILE  with --metrics: TLS and basic auth for every path, from a\n"
      "                     web configuration file as Prometheus exporters read it\n"
      "                     (tls_server_config, basic_auth_users with bcrypt hashes)\n"
      "  --forget HOURS     with --watch: how long a silent device stays reported (as\n"
      "                     down) before it is forgotten (default 24); a sender heard in\n"
      "                     one detection round only is forgotten at once\n"
      "  --mqtt URL         with --watch: publish the devices to Home Assistant through\n"
      "                     the MQTT broker at mqtt[s]://[USER@]HOST[:PORT] (ports 1883\n"
      "                     and 8883 by default); the password comes from the\n"
      "                     environment variable LANSPOTTER_MQTT_PASSWORD\n"
      "  --mqtt-cafile FILE check the mqtts:// broker's certificate against this CA\n"
      "                     instead of the system's\n"
      "  --ha-discovery F   device (default): one config per device, as Home Assistant\n"
      "                     2024.11 and later read it; components: one per entity, for\n"
      "                     older Home Assistant and openHAB\n"
      "  --down-after SECONDS\n"
      "                     with --watch: how long a device may be silent before it\n"
      "                     counts as down for the metrics, Home Assistant and alerts,\n"
      "                     or as moved when it answers elsewhere (default 21); one\n"
      "                     that answers again is back\n"
      "  --notify-url URL   with --watch: POST the devices' events to this http:// or\n"
      "                     https:// address (at most one request per 10 s, a burst in\n"
      "                     one, retried while the receiver is away)\n"
      "  --notify-format F  json (default: {\"events\":[...]}) or text (one line per\n"
      "                     event, for ntfy or Gotify)\n"
      "  --notify-on EVENTS the events that alert, apart by commas: silent, back,\n"
      "                     appeared, moved (default silent,back)\n"
      "  --notify-test      send one test event to --notify-url and print the answer\n"
      "  --history FILE     with --watch: keep the devices' first and last seen and\n"
      "                     their events (appeared, silent, back, changed, moved,\n"
      "                     forgotten) in this SQLite file, written once a second;\n"
      "                     without --watch: print its events, oldest first\n"
      "  --keep-days N      with --watch: keep events for N days (default 90)\n"
      "  --since WHEN       events of the last days (7d) or hours (12h), or since a\n"
      "                     UTC date (2026-12-01)\n"
      "  --device IP|MAC    events of one device only\n"
      "  --fr24             also discover Flightradar24 feeder boxes (port 15191)\n"
      "  --interfaces FILE  extra broadcast targets, one key=broadcast per line\n"
      "                     (default: the interfaces file in the configuration directory)\n"
      "  --format F         table (default), csv or json\n"
      "  --check-update     instead of scanning, ask the update service whether a newer\n"
      "                     version exists (LANSPOTTER_UPDATE_URL replaces its address)\n"
      "  --log              write the event log to standard error as it happens\n"
      "  --help             show this text\n"
      "  --version          show the program's version\n"
      "\n"
      "Exit status: 0 done (--watch: stopped by Ctrl+C or SIGTERM), 1 the UDP port\n"
      "(or the metrics port) could not be opened or the MQTT broker refused the login or\n"
      "its certificate, or the history file could not be read, 2 bad arguments or a\n"
      "bad --web-config file, 3 --check-update found a newer version, 4 --check-update\n"
      "could not tell or --notify-test got no 2xx answer.\n";
  return head + std::to_string(kDefaultSettleMs) + tail;
}

}  // namespace lanspotter::cli
