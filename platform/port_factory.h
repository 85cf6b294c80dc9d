// Ports are chosen by name in one place. A port name is a device path ("/dev/ttyUSB0"),
// "COMn" reached through the user's mapping, or any other name the platform can open; the
// factory says what a name reaches and makes the port object of the kind that opens it.
// Both programmers are given a factory, so their tests choose the port without touching
// the process environment.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace platform {

class PortFactory {
 public:
  virtual ~PortFactory() = default;
  // What name reaches, as it will be opened and named in messages: "COMn" through the
  // mapping; anything else unchanged.
  virtual std::string Resolve(const std::string& name) const = 0;
  // A closed port of the kind that opens resolvedName. Never null.
  virtual std::unique_ptr<SerialPort> Create(const std::string& resolvedName) = 0;
};

// The programs' factory: "COMn" through KVPORT_COMn and the user's ports.ini
// (ResolvePortName); every name is opened as a serial device.
class SystemPortFactory final : public PortFactory {
 public:
  explicit SystemPortFactory(Clock& clock = RealClock()) : clock_(clock) {}
  std::string Resolve(const std::string& name) const override;
  std::unique_ptr<SerialPort> Create(const std::string& resolvedName) override;

 private:
  Clock& clock_;
};

// One SystemPortFactory on the real clock for the whole process.
PortFactory& SystemPorts();

// The name of COM number n (1 is "COM1").
std::string ComPortName(int comNumber);

}  // namespace platform
