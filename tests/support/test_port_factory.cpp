/*
 * Hands out a ForwardingPort onto the test's single port for each call, recording each resolved
 * name.
 */
#include "tests/support/test_port_factory.h"

#include "tests/support/forwarding_port.h"

namespace kvtest {

std::unique_ptr<platform::SerialPort> TestPortFactory::Create(const std::string& resolvedName) {
  created_.push_back(resolvedName);
  return std::make_unique<ForwardingPort>(port_);
}

}  // namespace kvtest
