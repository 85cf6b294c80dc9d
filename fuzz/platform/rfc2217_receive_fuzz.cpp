// The receive path of network serial ports on arbitrary server bytes, cut into packets at
// arbitrary places. The Telnet receiver: no crash, the same result however the stream is
// cut, never more out than came in, nothing kept beyond one bounded subnegotiation, and
// nothing at all once the stream is in error. The RFC 2217 session over it, with the
// client's commands in between: what it keeps and what it has to send stay within their
// bounds, and a failed session takes and sends nothing more.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/rfc2217_session.h"
#include "platform/telnet_receiver.h"

namespace {

using platform::TelnetEvent;
using platform::TelnetReceiver;

struct Outcome {
  std::vector<uint8_t> data;
  std::vector<TelnetEvent> events;
  TelnetReceiver::Error error = TelnetReceiver::Error::None;
};

// Feeds stream in packets of the sizes given (the rest in one), checking each call.
Outcome FeedInPackets(const std::vector<uint8_t>& stream, const std::vector<size_t>& cuts) {
  Outcome out;
  TelnetReceiver receiver;
  size_t at = 0;
  size_t cut = 0;
  while (at < stream.size()) {
    const size_t n = cut < cuts.size() ? std::min(cuts[cut++], stream.size() - at) : stream.size() - at;
    const size_t dataBefore = out.data.size();
    const size_t eventsBefore = out.events.size();
    const bool wasInError = receiver.error() != TelnetReceiver::Error::None;
    const bool ok = receiver.Feed(stream.data() + at, n, out.data, out.events);
    Check(ok == (receiver.error() == TelnetReceiver::Error::None));
    if (wasInError) Check(out.data.size() == dataBefore && out.events.size() == eventsBefore);
    Check(out.data.size() - dataBefore <= n);
    for (size_t i = eventsBefore; i < out.events.size(); ++i) {
      Check(out.events[i].payload.size() <= TelnetReceiver::kMaxSubnegotiationBytes);
      Check(out.events[i].dataBefore >= dataBefore && out.events[i].dataBefore <= out.data.size());
      if (i > eventsBefore) Check(out.events[i].dataBefore >= out.events[i - 1].dataBefore);
    }
    at += n;
  }
  out.error = receiver.error();
  return out;
}

// The session on the stream in packets; before each packet the client may take data, ask
// a command or send some of its output, as the fuzzer's choices say.
void DriveSession(const std::vector<uint8_t>& stream, const std::vector<size_t>& cuts, FuzzedDataProvider& choices) {
  platform::Rfc2217Session session;
  Check(session.Offer());
  size_t at = 0;
  size_t cut = 0;
  while (at < stream.size()) {
    const size_t n = cut < cuts.size() ? std::min(cuts[cut++], stream.size() - at) : stream.size() - at;
    switch (choices.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: {
        uint8_t buffer[64];
        Check(session.TakeInput(buffer, sizeof buffer) <= sizeof buffer);
        break;
      }
      case 1:
        static_cast<void>(session.Ask(choices.ConsumeIntegralInRange<uint8_t>(0, 12), {choices.ConsumeIntegral<uint8_t>()}));
        break;
      case 2:
        session.Sent(choices.ConsumeIntegralInRange<size_t>(0, session.Output().size()));
        break;
      default:
        break;
    }
    const bool wasFailed = session.Failed();
    const bool ok = session.Receive(stream.data() + at, n);
    Check(ok == !session.Failed());
    if (wasFailed) Check(!ok);
    Check(session.InputSize() <= platform::Rfc2217Session::kMaxInputBytes);
    Check(session.Output().size() <= platform::Rfc2217Session::kMaxOutputBytes);
    if (session.Failed()) Check(session.Output().empty());
    for (uint8_t command = 0; command <= 12; ++command) {
      if (session.AnswerTo(command)) Check(session.AnswerTo(command)->size() < TelnetReceiver::kMaxSubnegotiationBytes);
    }
    at += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider provider(bytes, size);
  std::vector<size_t> cuts;
  const size_t cutCount = provider.ConsumeIntegralInRange<size_t>(0, 16);
  for (size_t i = 0; i < cutCount; ++i) cuts.push_back(provider.ConsumeIntegralInRange<size_t>(1, 64));
  const size_t choiceBytes = provider.ConsumeIntegralInRange<size_t>(0, 64);
  const std::vector<uint8_t> choiceData = provider.ConsumeBytes<uint8_t>(choiceBytes);
  const std::vector<uint8_t> stream = provider.ConsumeRemainingBytes<uint8_t>();

  const Outcome whole = FeedInPackets(stream, {});
  const Outcome cut = FeedInPackets(stream, cuts);
  Check(cut.data == whole.data);
  Check(cut.events == whole.events);
  Check(cut.error == whole.error);
  // Every command takes at least three bytes of the stream, every data byte at least one.
  Check(whole.data.size() + 3 * whole.events.size() <= stream.size());

  // Data with every 0xFF doubled comes back as it was.
  std::vector<uint8_t> escaped;
  for (uint8_t b : stream) {
    escaped.push_back(b);
    if (b == platform::telnet::kIac) escaped.push_back(b);
  }
  const Outcome plain = FeedInPackets(escaped, cuts);
  Check(plain.data == stream);
  Check(plain.events.empty());
  Check(plain.error == TelnetReceiver::Error::None);

  FuzzedDataProvider choices(choiceData.data(), choiceData.size());
  DriveSession(stream, cuts, choices);
  return 0;
}
