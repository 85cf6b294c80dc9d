// Shared fixture of the serburn link tests: a fake port and clock, run settings, a reporter
// writing into a string, and the session over them.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/clock.h"
#include "tests/support/fake_serial_port.h"
#include "tests/support/test_port_factory.h"
#include "serburn/birom_dialect.h"
#include "serburn/port_link.h"
#include "serburn/reporter.h"
#include "serburn/run_settings.h"
#include "serburn/session.h"

namespace serburn::testing {

using Kind = platform::FakeSerialPort::Event::Kind;
using Bytes = std::vector<uint8_t>;

class LinkFixture : public ::testing::Test {
 protected:
  // Members are built in declaration order, so clock, port, ports and out each exist before the
  // member that takes them.
  LinkFixture() : port(clock), ports(port), reporter(out), link(ports, clock, settings, reporter) {
    settings.chipName = "KV40K358";
    settings.series = Series::KV40;
    settings.dialect = &kKV40Birom;
    settings.biromBaud = 9600;
    settings.progBaud = 19200;
    settings.loadAddress = 0x4000;
    settings.startAddress = 0x4000;
    // Four 512-byte blocks: 0x4000 to 0x47FF.
    settings.endAddress = 0x4000 + 4 * 512 - 1;
  }

  // Only the name, the series and the dialect change. Bauds and addresses keep the KV40 values
  // from the constructor.
  void UseKV41(int seriesNumber) {
    settings.chipName = "KV41K" + std::to_string(seriesNumber);
    settings.series = Series::KV41;
    settings.seriesNumber = seriesNumber;
    settings.dialect = &BiromDialectFor(Series::KV41, seriesNumber);
  }

  // Opens the port and forgets the events of opening.
  void OpenPort() {
    ASSERT_TRUE(link.Open());
    // Tests then see only the events of the code under test.
    port.ClearEvents();
  }

  // Returns the port's events of one kind, in the order they happened.
  std::vector<platform::FakeSerialPort::Event> EventsOf(Kind kind) const {
    std::vector<platform::FakeSerialPort::Event> found;
    for (const auto& e : port.Events()) {
      if (e.kind == kind) found.push_back(e);
    }
    return found;
  }

  std::vector<Bytes> Writes() const {
    std::vector<Bytes> writes;
    for (const auto& e : EventsOf(Kind::Write)) writes.push_back(e.data);
    return writes;
  }

  platform::FakeClock clock;
  platform::FakeSerialPort port;
  kvtest::TestPortFactory ports;
  RunSettings settings;
  std::ostringstream out;
  Reporter reporter;
  PortLink link;
  // Declared last, so settings, reporter and link are already built when the session gets them.
  Session session{settings, reporter, link};
};

}  // namespace serburn::testing
