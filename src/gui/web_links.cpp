#include "gui/web_links.h"

#include <QDesktopServices>
#include <QUrl>

#include "diag/build_settings.h"

namespace lanspotter {

std::string WikiURL() {
  return "https://" + std::string(kWikiHost) + "/";
}

std::string ChangelogURL() {
  return "https://" + std::string(kWebHost) + "/lanspotter/";
}

std::string InitialDownloadURL() {
  return ChangelogURL();
}

bool OpenWebAddress(const std::string& address) {
  if (address.empty()) {
    return false;
  }
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
    return false;
  }
  return QDesktopServices::openUrl(url);
}

}  // namespace lanspotter
