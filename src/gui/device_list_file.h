#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/device_export.h"
#include "discovery/receiver.h"

namespace lanspotter {

// The forms a device list is saved in: those of the scanner's --format csv and --format json.
enum class ListFormat { Csv, Json };

// The form a file name asks for by its suffix (".csv", ".json", in any case); nothing for any
// other name, which is never guessed at.
std::optional<ListFormat> ListFormatForName(std::string_view path);

// How a list is written beyond its form.
struct ListFileOptions {
  // CSV starts with the UTF-8 byte order mark, by which Excel reads it as UTF-8 rather than in
  // the system's code page.
  bool byteOrderMark = false;
  SilentField silent = SilentField::Omitted;
};

// Writes `devices` in the order given to `path`, whole or not at all: a temporary file next to
// it is renamed over it, so that an existing file is either replaced entirely or left as it
// was. On failure `error` says which file and why.
bool SaveDeviceList(const std::string& path, const std::vector<DeviceRecord>& devices,
                    ListFormat format, std::string& error, const ListFileOptions& options = {});

}  // namespace lanspotter
