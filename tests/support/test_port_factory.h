// The port factory of the tests: names resolve through the test's own table (anything
// else unchanged), and every port it makes is the test's port itself, borrowed, so the
// test keeps watching the fake (or real) port the program opens.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/port_factory.h"

namespace kvtest {

class TestPortFactory final : public platform::PortFactory {
 public:
  explicit TestPortFactory(platform::SerialPort& port, std::map<std::string, std::string> names = {})
      : port_(port), names_(std::move(names)) {}

  // Points a name ("COM3") at what it should reach from now on.
  void Map(const std::string& name, const std::string& resolved) { names_[name] = resolved; }

  std::string Resolve(const std::string& name) const override {
    const auto it = names_.find(name);
    return it != names_.end() ? it->second : name;
  }
  std::unique_ptr<platform::SerialPort> Create(const std::string& resolvedName) override;

  // The resolved names of every port made, in order.
  const std::vector<std::string>& Created() const { return created_; }

 private:
  platform::SerialPort& port_;
  std::map<std::string, std::string> names_;
  std::vector<std::string> created_;
};

}  // namespace kvtest
