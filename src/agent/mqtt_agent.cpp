#include "agent/mqtt_agent.h"

#include <cstdlib>
#include <unordered_set>

#include "diag/event_log.h"
#include "net/interfaces.h"

namespace lanspotter::agent {

namespace {

// What the messages of a device show: a change of its answer's time alone sends nothing.
constexpr FieldSet kPublishedFields =
    FieldSet{DeviceField::DeviceType, DeviceField::Hostname, DeviceField::SoftwareVersion,
             DeviceField::MACAddress, DeviceField::Uptime,   DeviceField::Temperature} |
    FieldSet::Silent();

}  // namespace

MqttAgent::MqttAgent(std::unique_ptr<MqttClient> client, std::string agentId, DiscoveryForm form)
    : client_(std::move(client)), agentId_(std::move(agentId)), form_(form) {}

bool MqttAgent::HoldsMac(const std::string& address, const std::string& mac) {
  const auto held = heldMacs_.find(address);
  if (held != heldMacs_.end() && held->second != mac) {
    macHolders_.erase(held->second);
    heldMacs_.erase(held);
  }
  if (mac.empty()) {
    return false;
  }
  const auto [holder, first] = macHolders_.try_emplace(mac, address);
  if (first || holder->second == address) {
    heldMacs_[address] = mac;
    return true;
  }
  if (contested_.insert(mac).second) {
    LogEvent(LogLevel::Warning, "MQTT",
             "two devices claim the MAC address " + mac + ": " + holder->second + " keeps it, " +
                 address + " is published under its IP address");
  }
  return false;
}

std::vector<std::pair<std::string, std::string>> MqttAgent::DeviceChanges(
    const std::string& address, const FleetDevice* device) {
  RetainedMessages wanted;
  const std::string mac = device != nullptr ? WellFormedMac(device->record.MACAddress) : "";
  const bool byMac = HoldsMac(address, mac) || mac.empty();
  RetainedSync& sync = sent_[address];
  std::vector<std::string> otherForm;
  if (device != nullptr) {
    AddDeviceMessages(device->record, device->up, agentId_, wanted, byMac, form_);
    for (auto& [topic, payload] : wanted) {
      const std::string* before = sync.Sent(topic);
      if (before != nullptr && form_ == DiscoveryForm::Device && topic.ends_with("/config")) {
        payload = WithRemovedComponents(payload, *before);
      }
    }
    DeviceRecord keyed = device->record;
    if (!byMac) {
      keyed.MACAddress.clear();
    }
    std::string& cleared = clearedKeys_[address];
    if (const std::string key = DeviceKey(keyed); cleared != key) {
      cleared = key;
      otherForm = OtherFormTopics(keyed, form_);
    }
  }
  std::vector<std::pair<std::string, std::string>> changes;
  for (const std::string& topic : otherForm) {
    changes.emplace_back(topic, kMigrateDiscovery);
  }
  for (auto& change : sync.Changes(wanted)) {
    changes.push_back(std::move(change));
  }
  for (const std::string& topic : otherForm) {
    changes.emplace_back(topic, std::string());
  }
  if (device == nullptr) {
    sent_.erase(address);
    clearedKeys_.erase(address);
  }
  return changes;
}

void MqttAgent::Queue(const std::string& address, std::optional<FleetDevice> device) {
  const auto [at, added] = waiting_.insert_or_assign(address, std::move(device));
  if (added) {
    waitingOrder_.push_back(address);
  }
}

void MqttAgent::Drain() {
  // One device's messages at most: three configs, its state and availability, and its first
  // time the three topics of the other form handed over and emptied.
  constexpr std::size_t kDeviceMessages = 11;
  while (!waitingOrder_.empty() && client_->Room() >= kDeviceMessages) {
    const std::string address = std::move(waitingOrder_.front());
    waitingOrder_.pop_front();
    const auto found = waiting_.find(address);
    const std::optional<FleetDevice> device = std::move(found->second);
    waiting_.erase(found);
    client_->Publish(DeviceChanges(address, device ? &*device : nullptr));
  }
}

void MqttAgent::PublishAll(const FleetView& fleet, std::int64_t now) {
  std::unordered_set<std::string> present;
  for (FleetDevice& device : fleet.Devices(now)) {
    present.insert(device.record.IPAddress);
    const std::string address = device.record.IPAddress;
    Queue(address, std::move(device));
  }
  for (const auto& [address, sync] : sent_) {
    if (!present.contains(address)) {
      Queue(address, std::nullopt);
    }
  }
}

void MqttAgent::Publish(const DeviceChangeBatch& changes, const FleetView& fleet,
                        std::int64_t now) {
  const bool connected = client_->TakeNewConnection();
  const bool homeAssistantBack = client_->TakeHomeAssistantOnline();
  if (connected) {
    // The broker may hold nothing of ours.
    sent_.clear();
    PublishAll(fleet, now);
  } else if (homeAssistantBack) {
    // Home Assistant started again and reads the configs anew: they all go again.
    LogEvent(LogLevel::Info, "MQTT", "Home Assistant is online: publishing the devices again");
    for (auto& [address, sync] : sent_) {
      sync.Forget();
    }
    PublishAll(fleet, now);
  } else if (changes.Reset) {
    PublishAll(fleet, now);
  } else {
    for (const FeedChange& change : changes.Changes) {
      if (change.Kind == DeviceChangeKind::Removed) {
        Queue(change.Device.IPAddress, std::nullopt);
      } else if (change.Kind == DeviceChangeKind::Added ||
                 !(change.Fields & kPublishedFields).Empty()) {
        // A device that changes is up unless the change is its silent mark.
        Queue(change.Device.IPAddress, FleetDevice{change.Device, now, !change.Device.Silent});
      }
    }
  }
  Drain();
}

std::unique_ptr<MqttAgent> StartMqttAgent(const MqttAddress& address, const std::string& caFile,
                                          DiscoveryForm form, std::string& error) {
  MqttSettings settings;
  settings.address = address;
  if (const char* password = std::getenv("LANSPOTTER_MQTT_PASSWORD")) {
    settings.password = password;
  }
  settings.caFile = caFile;
  settings.agentId = LocalAgentId();
  std::unique_ptr<MqttClient> client = MqttClient::Start(settings, error);
  if (!client) {
    return nullptr;
  }
  return std::make_unique<MqttAgent>(std::move(client), settings.agentId, form);
}

std::string LocalAgentId() {
  const std::string name = MachineName();
  return name.empty() ? "agent" : TopicSafe(name);
}

}  // namespace lanspotter::agent
