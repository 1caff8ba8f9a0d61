// winsock2.h first: the other headers build on it.
#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>
#include <tlhelp32.h>
#include <ws2tcpip.h>

#include <string>
#include <vector>

#include "net/port_holder.h"

namespace lanspotter {

namespace {

// The process that owns `port` in the IP helper's UDP table of `family` (Table is that family's
// owner table); 0 when none does or the table cannot be read.
template <typename Table>
DWORD OwnerOfPort(ULONG family, std::uint16_t port) {
  std::vector<unsigned char> buffer;
  DWORD size = 0;
  DWORD result = ERROR_INSUFFICIENT_BUFFER;
  // The table may grow between asking for its size and reading it: ask again a few times.
  for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buffer.resize(size);
    result = GetExtendedUdpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, family,
                                 UDP_TABLE_OWNER_PID, 0);
  }
  if (result != NO_ERROR || buffer.size() < sizeof(DWORD)) {
    return 0;
  }
  const auto* table = reinterpret_cast<const Table*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    // The port is in network byte order, in the low 16 bits.
    if (ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) == port) {
      return table->table[i].dwOwningPid;
    }
  }
  return 0;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                      nullptr, nullptr);
  return bytes;
}

// The file name of the process's program, as the task manager lists it ("lanspotter-scan.exe").
std::wstring ImageName(DWORD pid) {
  if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    const BOOL read = QueryFullProcessImageNameW(process, 0, path.data(), &length);
    CloseHandle(process);
    if (read) {
      path.resize(length);
      const std::size_t slash = path.find_last_of(L"\\/");
      return slash == std::wstring::npos ? path : path.substr(slash + 1);
    }
  }
  // Another user's (or an elevated) process may not be opened; the process list still names it.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return {};
  }
  std::wstring name;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == pid) {
      name = entry.szExeFile;
      break;
    }
  }
  CloseHandle(snapshot);
  return name;
}

}  // namespace

std::optional<PortHolder> FindUdpPortHolder(std::uint16_t port) {
  DWORD pid = OwnerOfPort<MIB_UDPTABLE_OWNER_PID>(AF_INET, port);
  if (pid == 0) {
    pid = OwnerOfPort<MIB_UDP6TABLE_OWNER_PID>(AF_INET6, port);
  }
  if (pid == 0) {
    return std::nullopt;
  }
  const std::string program = Utf8(ImageName(pid));
  if (program.empty()) {
    return std::nullopt;
  }
  return PortHolder{program, static_cast<long long>(pid)};
}

}  // namespace lanspotter
