#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace lanspotter {

// The readers of what a device writes in its reply. Each field has one reader, used when a reply
// is merged into the registry; the window's sort, the metrics, Home Assistant and the device
// lists take the values from the record and never read the texts again.

// An uptime in seconds: plain seconds ("12345"); days, hours, minutes and seconds with their
// units, largest first ("3d", "3 days", "5h 3m", "1 day 2 hours", "12s"); a clock, "H:MM" or
// "H:MM:SS", alone ("04:05:06", "100:00:00") or after the days ("3d 04:05", "3 days 04:05").
// A part after a larger one stays below that one's unit ("3d 24:00" and "5h 60m" read as
// nothing). Blanks around the text are ignored; nullopt when it is none of these.
std::optional<std::int64_t> ParseUptime(std::string_view text);

// A temperature: the whole text (blanks around it aside) one finite decimal number ("48.3",
// "-5", "+7", ".5"); nullopt otherwise ("nan", "inf", "1e999", "48.3 C").
std::optional<double> ParseTemperature(std::string_view text);

// A MAC address in any of its usual spellings: six groups of one or two hex digits parted by ':'
// or '-' ("00:11:22:aa:bb:cc", "0-11-22-AA-BB-CC"), three groups of four parted by '.'
// ("0011.22aa.bbcc"), or twelve hex digits; its 48 bits, nullopt otherwise.
std::optional<std::uint64_t> ParseMac(std::string_view text);
// The 48 bits as "00:11:22:aa:bb:cc".
std::string MacText(std::uint64_t mac);

// A software version's comparable parts: the dotted numbers it begins with, "2.10.3-rc1" gives
// 2, 10, 3. A number too large for a part is kept as kBeyond and ends the parts: the texts decide
// between two such versions.
struct VersionParts {
  static constexpr std::uint16_t kBeyond = 0xFFFF;
  std::array<std::uint16_t, 4> Numbers{};
  // How many Numbers hold a part; 0 when the text does not begin with a digit.
  std::uint8_t Count = 0;

  bool operator==(const VersionParts&) const = default;
};
VersionParts ParseVersion(std::string_view text);

// The order of two versions, negative, zero or positive: those with parts before those without,
// by their parts ("1.2" < "1.2.1" < "1.10"), then by their texts, digit runs by value and the
// rest without regard to case ("2.0" < "2.0-rc", "1.02" equals "1.2").
int CompareVersions(const VersionParts& a, std::string_view textA, const VersionParts& b,
                    std::string_view textB);

// Texts byte by byte without regard to ASCII case, then by length.
int CompareCaseless(std::string_view a, std::string_view b);

// Texts in runs: digit runs by their value ("9" before "10"), the others without regard to
// ASCII case. What the sort falls back to where a text does not read as its field's kind.
int CompareDottedText(std::string_view a, std::string_view b);

// What the texts of one record stand for, read once on their way into the registry
// (ReadValues). Packed, as every record of a full registry carries one: the registry's byte
// budget counts it.
class DeviceValues {
 public:
  std::optional<std::int64_t> UptimeSeconds() const;
  std::optional<double> TemperatureCelsius() const;
  std::optional<std::uint64_t> Mac() const;
  VersionParts Version() const;

  void SetUptime(std::string_view text);
  void SetTemperature(std::string_view text);
  void SetMac(std::string_view text);
  void SetVersion(std::string_view text);

  bool operator==(const DeviceValues&) const = default;

 private:
  // -1: none.
  std::int64_t uptime_ = -1;
  // -infinity: none (a reading is finite).
  double celsius_ = -std::numeric_limits<double>::infinity();
  // VersionParts, laid out with the MAC address in one 16-byte block.
  std::array<std::uint16_t, 4> versionNumbers_{};
  std::uint8_t versionCount_ = 0;
  bool hasMac_ = false;
  std::array<std::uint8_t, 6> mac_{};
};

}  // namespace lanspotter
