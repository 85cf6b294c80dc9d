/*
 * Recognizes network serial port names by their scheme, compared without regard to case, and
 * splits well-formed ones into host and port. IsNetworkPortName checks only the prefix, while
 * ParseNetworkPortName also rejects a bad host or port.
 */
#include "platform/network_port_name.h"

#include <strings.h>

namespace platform {

namespace {

constexpr char kScheme[] = "rfc2217://";
constexpr size_t kSchemeLength = sizeof kScheme - 1;

bool IsPortNumber(const std::string& text) {
  // At most five digits and no leading zero, so "0" and "01" fail, and 65536 gets through the loop
  // only to fail the range check.
  if (text.empty() || text.size() > 5 || text[0] == '0') return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 65535;
}

}  // namespace

bool IsNetworkPortName(const std::string& name) {
  return name.size() >= kSchemeLength && strncasecmp(name.c_str(), kScheme, kSchemeLength) == 0;
}

std::optional<NetworkPortAddress> ParseNetworkPortName(const std::string& name) {
  if (!IsNetworkPortName(name)) return std::nullopt;
  const std::string rest = name.substr(kSchemeLength);
  NetworkPortAddress address;
  size_t colon = 0;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    // The closing bracket must be followed directly by a colon: "[::1]:4000" gives host "::1" and
    // port "4000".
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
    address.host = rest.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = rest.find(':');
    if (colon == std::string::npos || rest.find(':', colon + 1) != std::string::npos) return std::nullopt;
    address.host = rest.substr(0, colon);
  }
  address.port = rest.substr(colon + 1);
  if (address.host.empty() || address.host.find_first_of("/[] \t") != std::string::npos) return std::nullopt;
  if (!IsPortNumber(address.port)) return std::nullopt;
  return address;
}

}  // namespace platform
