#include "platform/network_port_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  const char* name;
  bool network;      // meant as a network port
  const char* host;  // nullptr: not well formed
  const char* port;
};

const NameCase kNames[] = {
    {"rfc2217://127.0.0.1:4001", true, "127.0.0.1", "4001"},
    {"RFC2217://benchpc:65535", true, "benchpc", "65535"},
    {"rfc2217://[::1]:4001", true, "::1", "4001"},
    {"rfc2217://[fe80::1%eth0]:1", true, "fe80::1%eth0", "1"},
    {"rfc2217://benchpc", true, nullptr, nullptr},
    {"rfc2217://benchpc:", true, nullptr, nullptr},
    {"rfc2217://:4001", true, nullptr, nullptr},
    {"rfc2217://benchpc:0", true, nullptr, nullptr},
    {"rfc2217://benchpc:04001", true, nullptr, nullptr},
    {"rfc2217://benchpc:65536", true, nullptr, nullptr},
    {"rfc2217://benchpc:40a1", true, nullptr, nullptr},
    {"rfc2217://::1:4001", true, nullptr, nullptr},
    {"rfc2217://[::1]4001", true, nullptr, nullptr},
    {"rfc2217://bench/pc:4001", true, nullptr, nullptr},
    {"/dev/ttyUSB0", false, nullptr, nullptr},
    {"COM3", false, nullptr, nullptr},
    {"telnet://benchpc:4001", false, nullptr, nullptr},
};

class NetworkPortNames : public ::testing::TestWithParam<NameCase> {};

// A malformed rfc2217 name still counts as meant for the network, so the two calls disagree on
// those rows.
TEST_P(NetworkPortNames, HostAndPortOfWellFormedNamesOnly) {
  const NameCase& c = GetParam();
  EXPECT_EQ(platform::IsNetworkPortName(c.name), c.network);
  const auto address = platform::ParseNetworkPortName(c.name);
  ASSERT_EQ(address.has_value(), c.host != nullptr);
  if (!address) return;
  EXPECT_EQ(address->host, c.host);
  EXPECT_EQ(address->port, c.port);
}

INSTANTIATE_TEST_SUITE_P(All, NetworkPortNames, ::testing::ValuesIn(kNames));

}  // namespace
