#pragma once
// Which addresses the web view may load: "http://" and "https://" pages,
// "about:blank", and "file://" addresses of files inside the application
// root (symbolic links followed, so none leads out of it). Anything else
// (other schemes, files elsewhere on the host) is refused.
#include <string>

bool WebNavigation_Allowed(const std::string& address, const std::string& rootFolder);
