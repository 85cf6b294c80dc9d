// The Telnet receive path of network serial ports on arbitrary server bytes, cut into
// packets at arbitrary places: no crash, the same result however the stream is cut, never
// more out than came in, nothing kept beyond one bounded subnegotiation, and nothing at all
// once the stream is in error.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider provider(bytes, size);
  std::vector<size_t> cuts;
  const size_t cutCount = provider.ConsumeIntegralInRange<size_t>(0, 16);
  for (size_t i = 0; i < cutCount; ++i) cuts.push_back(provider.ConsumeIntegralInRange<size_t>(1, 64));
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
  return 0;
}
