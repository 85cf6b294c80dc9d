// Names of network serial ports: "rfc2217://HOST:PORT" (the scheme in any case; an IPv6
// address in brackets, "rfc2217://[::1]:4000"). Such a name stands wherever a device path
// may: serburn's /L, a COMn mapping in ports.ini, KVPORT_COMn.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct NetworkPortAddress {
  std::string host;  // without brackets
  std::string port;  // decimal 1..65535
};

// True when name is meant as a network port (it begins with the scheme), well formed or not.
bool IsNetworkPortName(const std::string& name);
// The host and port of a well-formed network port name; nothing otherwise.
std::optional<NetworkPortAddress> ParseNetworkPortName(const std::string& name);

}  // namespace platform
