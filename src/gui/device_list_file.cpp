#include "gui/device_list_file.h"

#include "config/file_access.h"
#include "util/text.h"

namespace lanspotter {

namespace {

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() > suffix.size() &&
         EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::optional<ListFormat> ListFormatForName(std::string_view path) {
  if (EndsWithIgnoreCase(path, ".csv")) {
    return ListFormat::Csv;
  }
  if (EndsWithIgnoreCase(path, ".json")) {
    return ListFormat::Json;
  }
  return std::nullopt;
}

bool SaveDeviceList(const std::string& path, const std::vector<DeviceRecord>& devices,
                    ListFormat format, std::string& error, const ListFileOptions& options) {
  const std::string content =
      format == ListFormat::Csv
          ? (options.byteOrderMark ? "\xEF\xBB\xBF" : "") + FormatCsv(devices, options.silent)
          : FormatJson(devices, options.silent);
  std::string reason;
  if (!ReplaceFileAtomically(path, content, reason)) {
    error = "The list could not be saved to " + path + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace lanspotter
