// The update service's answer: any bytes, read as the update check reads them.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "update/update_check.h"

using namespace lanspotter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string answer(reinterpret_cast<const char*>(data), size);
  const auto document = ParseUpdateDocument(answer);
  FetchJS("version", document.get());
  FetchJS("download", document.get());
  return 0;
}
