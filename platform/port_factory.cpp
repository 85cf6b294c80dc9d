/*
 * Resolves names through ResolvePortName and makes every port a SerialPortLinux on the factory's
 * clock; SystemPorts builds its one factory on first use and returns it afterwards.
 */
#include "platform/port_factory.h"

#include "platform/port_names.h"
#include "platform/serial_port_linux.h"

namespace platform {

std::string SystemPortFactory::Resolve(const std::string& name) const { return ResolvePortName(name); }

std::unique_ptr<SerialPort> SystemPortFactory::Create(const std::string& /*resolvedName*/) {
  return std::make_unique<SerialPortLinux>(clock_);
}

PortFactory& SystemPorts() {
  static SystemPortFactory factory(RealClock());
  return factory;
}

std::string ComPortName(int comNumber) { return "COM" + std::to_string(comNumber); }

}  // namespace platform
