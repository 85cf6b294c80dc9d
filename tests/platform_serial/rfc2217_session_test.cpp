#include "platform/rfc2217_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telnet_bytes.h"

namespace {

using platform::Rfc2217Session;
using namespace telnet_bytes;

constexpr uint8_t ECHO = 1;

// A session that has made its offer, with the offer already sent.
Rfc2217Session Offered() {
  Rfc2217Session s;
  EXPECT_TRUE(s.Offer());
  s.Sent(s.Output().size());
  return s;
}

Bytes Received(Rfc2217Session& s, const Bytes& bytes) {
  EXPECT_TRUE(s.Receive(bytes.data(), bytes.size()));
  Bytes out = s.Output();
  s.Sent(out.size());
  return out;
}

// What the client answers to the server's option requests: accepted offers and requests
// need no answer, unknown options are refused once, a withdrawn option is acknowledged.
struct NegotiationCase {
  const char* label;
  Bytes fromServer;
  Bytes answer;
  bool comPortAccepted;
  bool comPortRefused;
};

const NegotiationCase kNegotiations[] = {
    {"AcceptsOurOffers", {IAC, DO, CPO, IAC, DO, 0, IAC, WILL, 0, IAC, WILL, 3}, {}, true, false},
    {"RefusesComPortControl", {IAC, DONT, CPO}, {}, false, true},
    {"UnknownOptionsRefusedOnce", {IAC, WILL, ECHO, IAC, WILL, ECHO, IAC, DO, 24, IAC, DO, 24},
     {IAC, DONT, ECHO, IAC, WONT, 24}, false, false},
    {"WithdrawnOptionAcknowledged", {IAC, DO, 0, IAC, DONT, 0, IAC, DONT, 0}, {IAC, WONT, 0}, false, false},
    {"OptionAskedAgainAfterWithdrawal", {IAC, WILL, 3, IAC, WONT, 3, IAC, WILL, 3}, {IAC, DONT, 3, IAC, DO, 3}, false,
     false},
};

class Negotiation : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P(Negotiation, AnswersAndState) {
  Rfc2217Session s = Offered();
  EXPECT_EQ(Received(s, GetParam().fromServer), GetParam().answer);
  EXPECT_EQ(s.ComPortAccepted(), GetParam().comPortAccepted);
  EXPECT_EQ(s.ComPortRefused(), GetParam().comPortRefused);
}

INSTANTIATE_TEST_SUITE_P(All, Negotiation, ::testing::ValuesIn(kNegotiations),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(Rfc2217Session, OfferAsksForBinaryNoGoAheadAndComPortControl) {
  Rfc2217Session s;
  ASSERT_TRUE(s.Offer());
  EXPECT_EQ(s.Output(), (Bytes{IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, CPO}));
}

TEST(Rfc2217Session, CommandsGoOutWithTheirValueEscapedAndAnswersAreKeptByCommand) {
  Rfc2217Session s = Offered();
  ASSERT_TRUE(s.Ask(platform::kComPortSetBaudRate, {0, 0, 0xFF, 0}));
  EXPECT_EQ(s.Output(), (Bytes{IAC, SB, CPO, 1, 0, 0, IAC, IAC, 0, IAC, SE}));
  EXPECT_FALSE(s.AnswerTo(platform::kComPortSetBaudRate));
  Received(s, {IAC, SB, CPO, 101, 0, 0, IAC, IAC, 0, IAC, SE});
  EXPECT_EQ(s.AnswerTo(platform::kComPortSetBaudRate), (Bytes{0, 0, 0xFF, 0}));
  // Asking again forgets the old answer.
  ASSERT_TRUE(s.Ask(platform::kComPortSetBaudRate, {0, 0, 0x25, 0x80}));
  EXPECT_FALSE(s.AnswerTo(platform::kComPortSetBaudRate));
}

TEST(Rfc2217Session, PurgeAnswerDropsTheDataBeforeIt) {
  Rfc2217Session s = Offered();
  Received(s, {1, 2, IAC, SB, CPO, 112, 1, IAC, SE, 3});
  uint8_t buffer[8] = {};
  ASSERT_EQ(s.TakeInput(buffer, sizeof buffer), 1u);
  EXPECT_EQ(buffer[0], 3);
}

// A server that keeps asking while nobody sends: the answers it gets are bounded, then the
// session fails instead of growing.
TEST(Rfc2217Session, OutputThatBacksUpFailsTheSession) {
  Rfc2217Session s = Offered();
  Bytes flapping;
  for (int i = 0; i < 2000; ++i) flapping.insert(flapping.end(), {IAC, DO, 0, IAC, DONT, 0});
  EXPECT_FALSE(s.Receive(flapping.data(), flapping.size()));
  EXPECT_TRUE(s.Failed());
  EXPECT_TRUE(s.Output().empty());
  EXPECT_FALSE(s.Ask(platform::kComPortPurgeData, {1}));
}

}  // namespace
