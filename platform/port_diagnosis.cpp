/*
 * Turns a failed port open into lines for the user. The first line names the device or server and
 * the error, and a second line, for a recognised error, says what to check. Network names are
 * described by error code alone. For devices, permission errors name the device's group, busy
 * errors name the processes holding it, and missing-device errors list the ports that are present.
 */
#include "platform/port_diagnosis.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/network_port_name.h"
#include "platform/port_holders.h"

namespace platform {

namespace {

// The ports that exist, each by its stable by-id name where it has one.
std::vector<std::string> PresentPorts(const PortDiscoveryPlaces& places) {
  std::vector<std::string> names;
  for (const PortInfo& port : DiscoverPorts(places)) names.push_back(port.byId.empty() ? port.device : port.byId);
  return names;
}

std::string GroupOf(const std::string& device) {
  struct stat st {};
  // A device that cannot be stat'ed gives an empty group, and the caller then suggests dialout.
  if (stat(device.c_str(), &st) != 0) return std::string();
  const group* g = getgrgid(st.st_gid);
  // A gid with no group entry is shown as its number.
  return g != nullptr ? g->gr_name : std::to_string(st.st_gid);
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  // The separator goes only between items: {"a","b"} gives "a, b", and an empty list gives an
  // empty string.
  for (const std::string& i : items) text += (text.empty() ? "" : ", ") + i;
  return text;
}

// A network port (rfc2217://HOST:PORT): the server that was tried, why it could not be
// used, and what to look at.
std::vector<std::string> DescribeNetworkOpenFailure(const std::string& name, int error) {
  const std::optional<NetworkPortAddress> address = ParseNetworkPortName(name);
  // EINVAL is treated as a malformed name too, so it gets the same two lines as a name that does
  // not parse.
  if (!address || error == EINVAL) {
    return {"port " + name + ": not a network port name", "write it as rfc2217://HOST:PORT, e.g. rfc2217://localhost:4001"};
  }
  // This is the part after "//" of the name as given, so an IPv6 host keeps its brackets here,
  // while address->host has none.
  const std::string server = "server " + name.substr(name.find("//") + 2);
  switch (error) {
    case ECONNREFUSED:
      return {server + ": connection refused",
              "is the RFC 2217 server running there, and is " + address->port + " the port it listens on?"};
    case ENOENT:
      return {server + ": host " + address->host + " not found", "check the host name, or give its address"};
    case ETIMEDOUT:
      return {server + ": no answer in time", "is the host up, and does no firewall drop the port?"};
    case ECONNRESET:
      return {server + ": the server closed the connection", "it may serve only one client at a time: is another one connected?"};
    case EPROTO:
      return {server + ": the server does not offer serial port control (RFC 2217)",
              "is that the server's RFC 2217 port, and not a raw TCP or plain Telnet one?"};
    case EHOSTUNREACH:
    case ENETUNREACH:
      return {server + ": " + std::strerror(error), "is the host up, and is there a route to it?"};
    default:
      // Other errors get only the one line, with the system's message.
      return {server + ": " + std::strerror(error)};
  }
}

}  // namespace

std::vector<std::string> DescribeOpenFailure(const std::string& device, int error,
                                             const PortDiscoveryPlaces& places) {
  if (IsNetworkPortName(device)) return DescribeNetworkOpenFailure(device, error);
  std::vector<std::string> lines = {"device " + device + ": " + std::strerror(error)};
  if (error == EACCES || error == EPERM) {
    std::string group = GroupOf(device);
    // When the group is unknown or is root, dialout is suggested instead.
    if (group.empty() || group == "root") group = "dialout";
    lines.push_back("your user may not use it: add it to the group " + group + " (sudo usermod -aG " + group +
                    " $USER), then log in again");
  } else if (error == EBUSY || error == EWOULDBLOCK) {
    std::vector<std::string> holders;
    // Each holder found under places.procDir is listed by name and PID; when none is found, the
    // advice stays generic.
    for (const PortHolder& h : HoldersOf(device, HeldDevices(places.procDir))) {
      holders.push_back(h.name + " (PID " + std::to_string(h.pid) + ")");
    }
    lines.push_back(holders.empty() ? "another program holds it; close that program and try again"
                                    : "held by " + Joined(holders) + "; close it and try again");
  } else if (error == ENOENT || error == ENODEV || error == ENXIO) {
    const std::vector<std::string> ports = PresentPorts(places);
    lines.push_back(ports.empty() ? "no USB or on-board serial port is connected"
                                  : "serial ports present: " + Joined(ports));
  } else if (error == ENOTTY) {
    lines.push_back("it is not a serial device");
  }
  // Any other device error leaves just the first line.
  return lines;
}

}  // namespace platform
