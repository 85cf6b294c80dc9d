/*
 * Drives TelnetReceiver with byte sequences and checks the data bytes it passes on, the option
 * events it reports and the error it ends in. Each table case runs twice, once in a single Feed
 * call and once one byte per call, so the state the receiver carries between calls must give
 * identical results. Two further tests pin the subnegotiation length bound, which is counted on
 * the payload after IAC IAC is undone.
 */
#include "platform/telnet_receiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telnet_bytes.h"

namespace {

using platform::TelnetEvent;
using platform::TelnetReceiver;
using namespace telnet_bytes;

// One table row holds the bytes fed, the data and events expected from them, and the final error.
// In every row an event's last field equals the count of data bytes before it. For example, WONT
// after the single data byte 7 carries 1.
struct Case {
  const char* label;
  Bytes input;
  Bytes data;
  std::vector<TelnetEvent> events;
  TelnetReceiver::Error error;
};

// In the error rows, bytes before the fault still reach data (4 in SeOutsideSubnegotiation), but
// nothing after it does, not even a well-formed IAC DO CPO.
const Case kCases[] = {
    {"PlainData", {1, 2, 3, 0}, {1, 2, 3, 0}, {}, TelnetReceiver::Error::None},
    {"DoubledIacIsOneDataByte", {1, IAC, IAC, 2, IAC, IAC}, {1, 0xFF, 2, 0xFF}, {}, TelnetReceiver::Error::None},
    {"OptionRequests", {IAC, DO, CPO, 7, IAC, WONT, 1}, {7}, {{DO, CPO, {}, 0}, {WONT, 1, {}, 1}},
     TelnetReceiver::Error::None},
    {"Subnegotiation", {8, IAC, SB, CPO, 101, 0, 0, 0x25, 0x80, IAC, SE, 9}, {8, 9},
     {{SB, CPO, {101, 0, 0, 0x25, 0x80}, 1}}, TelnetReceiver::Error::None},
    {"DoubledIacInsideSubnegotiation", {IAC, SB, CPO, 101, IAC, IAC, 0, IAC, SE}, {}, {{SB, CPO, {101, 0xFF, 0}, 0}},
     TelnetReceiver::Error::None},
    {"EmptySubnegotiation", {IAC, SB, CPO, IAC, SE}, {}, {{SB, CPO, {}, 0}}, TelnetReceiver::Error::None},
    {"CommandsWithoutArgumentAreDropped", {5, IAC, 241, IAC, 249, 6}, {5, 6}, {}, TelnetReceiver::Error::None},
    {"SeOutsideSubnegotiation", {4, IAC, SE, 5}, {4}, {}, TelnetReceiver::Error::Malformed},
    {"IacBeforeAPlainByte", {IAC, 'A'}, {}, {}, TelnetReceiver::Error::Malformed},
    {"SubnegotiationWithoutOption", {IAC, SB, IAC, SE}, {}, {}, TelnetReceiver::Error::Malformed},
    {"UndoubledIacInsideSubnegotiation", {IAC, SB, CPO, 1, IAC, 2, IAC, SE}, {}, {},
     TelnetReceiver::Error::Malformed},
    {"NothingAfterAnError", {IAC, 'x', 1, 2, IAC, DO, CPO}, {}, {}, TelnetReceiver::Error::Malformed},
};

class TelnetReceiverCases : public ::testing::TestWithParam<Case> {};

// Whole, and byte by byte: where the socket splits the stream changes nothing.
TEST_P(TelnetReceiverCases, DataEventsAndErrorWhateverTheSplit) {
  const Case& c = GetParam();
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "byte by byte" : "whole");
    TelnetReceiver receiver;
    Bytes data;
    std::vector<TelnetEvent> events;
    bool ok = true;
    if (split) {
      // Feed is called before the && so every byte is offered even after a failure, and ok ends
      // false if any call returned false.
      for (uint8_t b : c.input) ok = receiver.Feed(&b, 1, data, events) && ok;
    } else {
      ok = receiver.Feed(c.input.data(), c.input.size(), data, events);
    }
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(receiver.error(), c.error);
    // Feed's result must be false exactly when the receiver ends in an error.
    EXPECT_EQ(ok, c.error == TelnetReceiver::Error::None);
  }
}

// The labels become test names, so each must be unique and usable as a gtest name.
INSTANTIATE_TEST_SUITE_P(All, TelnetReceiverCases, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.label); });

// A subnegotiation that never ends is an error once it passes the bound, and the receiver
// keeps nothing of it: feeding on costs no memory and yields nothing.
TEST(TelnetReceiver, EndlessSubnegotiationIsAnErrorAtTheBound) {
  TelnetReceiver receiver;
  Bytes data;
  std::vector<TelnetEvent> events;
  const Bytes start = {IAC, SB, CPO};
  ASSERT_TRUE(receiver.Feed(start.data(), start.size(), data, events));
  const Bytes filler(TelnetReceiver::kMaxSubnegotiationBytes, 'z');
  ASSERT_TRUE(receiver.Feed(filler.data(), filler.size(), data, events));
  const uint8_t one = 'z';
  EXPECT_FALSE(receiver.Feed(&one, 1, data, events));
  EXPECT_EQ(receiver.error(), TelnetReceiver::Error::SubnegotiationTooLong);
  const Bytes more(100000, 'z');
  EXPECT_FALSE(receiver.Feed(more.data(), more.size(), data, events));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(events.empty());
}

// The longest subnegotiation allowed still completes, counted after IAC IAC is undone.
TEST(TelnetReceiver, SubnegotiationOfTheBoundCompletes) {
  TelnetReceiver receiver;
  Bytes data;
  std::vector<TelnetEvent> events;
  Bytes input = {IAC, SB, CPO};
  // Each IAC IAC pair adds one 0xFF payload byte, so the wire carries twice the bound while the
  // payload is exactly the bound.
  for (size_t i = 0; i < TelnetReceiver::kMaxSubnegotiationBytes; ++i) {
    input.push_back(IAC);
    input.push_back(IAC);
  }
  // WILL after IAC SE has no IAC before it, so it must come out as a plain data byte.
  input.insert(input.end(), {IAC, SE, WILL});
  ASSERT_TRUE(receiver.Feed(input.data(), input.size(), data, events));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, Bytes(TelnetReceiver::kMaxSubnegotiationBytes, 0xFF));
  EXPECT_EQ(data, Bytes{WILL});
}

}  // namespace
