#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/fleet_state.h"
#include "agent/home_assistant.h"
#include "agent/listen_address.h"
#include "agent/mqtt_address.h"
#include "agent/web_security.h"
#include "cli/history_since.h"
#include "discovery/receiver.h"
#include "fleet/alert_message.h"
#include "fleet/history_store.h"

namespace lanspotter::cli {

enum class OutputFormat { Table, Csv, Json };

// Milliseconds without a datagram after which a scan counts the LAN as quiet and ends.
inline constexpr int kDefaultSettleMs = 500;

struct ScanOptions {
  int seconds = 3;  // the scan's upper bound
  int settleMs = kDefaultSettleMs;
  bool watch = false;
  bool fr24 = false;
  std::optional<std::string> interfacesFile;
  OutputFormat format = OutputFormat::Table;
  bool log = false;
  // The agent's parts, with --watch only.
  std::optional<agent::ListenAddress> metrics;
  // --web-config FILE for the metrics endpoint, and what main loaded from it before the start.
  std::optional<std::string> webConfigFile;
  std::shared_ptr<const agent::WebSecurity> webSecurity;
  int forgetHours = agent::kDefaultForgetHours;
  bool checkUpdate = false;
  // --watch only: the broker that hears of the devices, and a private CA for its certificate.
  std::optional<agent::MqttAddress> mqtt;
  std::optional<std::string> mqttCaFile;
  // Alerts: where they go (checked, never printed), their form and the events that alert;
  // --notify-test sends one test event instead of scanning.
  std::optional<std::string> notifyUrl;
  AlertFormat notifyFormat = AlertFormat::Json;
  AlertKinds notifyOn = AlertKinds::Default();
  bool notifyTest = false;
  // --watch: seconds without an answer before a device counts as down.
  int downAfter = kSilenceLimit;
  // The history file: written with --watch, read without; --since and --device pick events.
  std::optional<std::string> history;
  int keepDays = kDefaultKeepDays;
  std::optional<HistorySince> since;
  std::optional<std::string> historyDevice;
  // The form of Home Assistant's discovery configs.
  agent::DiscoveryForm haDiscovery = agent::DiscoveryForm::Device;
  bool help = false;
  bool version = false;
};

struct ParseResult {
  ScanOptions options;
  std::string error;  // empty when the arguments were understood
};

// Parses the arguments after the program name.
ParseResult ParseScanOptions(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace lanspotter::cli
