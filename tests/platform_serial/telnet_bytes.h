// Short names of the Telnet bytes, so that the tests' byte sequences read like the wire.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/telnet_receiver.h"

namespace telnet_bytes {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t IAC = platform::telnet::kIac;
constexpr uint8_t SB = platform::telnet::kSb;
constexpr uint8_t SE = platform::telnet::kSe;
constexpr uint8_t WILL = platform::telnet::kWill;
constexpr uint8_t WONT = platform::telnet::kWont;
constexpr uint8_t DO = platform::telnet::kDo;
constexpr uint8_t DONT = platform::telnet::kDont;
constexpr uint8_t CPO = platform::telnet::kOptionComPort;  // Com Port Control

}  // namespace telnet_bytes
