#pragma once

#include <string>

namespace lanspotter {

// The maker's pages, on the hosts fixed by the build.
std::string WikiURL();
std::string ChangelogURL();
// What the update badge opens until an update check names another address.
std::string InitialDownloadURL();

// Opens an address in the default browser. Only http and https addresses are opened, as
// the download address comes from the network; an empty address does nothing.
bool OpenWebAddress(const std::string& address);

}  // namespace lanspotter
