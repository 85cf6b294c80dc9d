/*
 * Checks the lines DescribeOpenFailure returns for a port that would not open: the first names the
 * device or server with the reason, and the second says what to do about it. The cases use real
 * errno values, a fake device tree, temporary files, and a pseudo-terminal held open by
 * SerialPortLinux in this process.
 */
#include "platform/port_diagnosis.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fake_port_tree.h"
#include "platform/serial_port_linux.h"
#include "pty_pair.h"

namespace {

namespace fs = std::filesystem;
using platform::DescribeOpenFailure;

class TempTree {
 public:
  // mkdtemp makes a fresh directory from the pattern, rewriting its XXXXXX in place, so the
  // pattern must be a writable array. The destructor removes the directory with all it holds.
  TempTree() {
    char pattern[] = "/tmp/kv-diag-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempTree() { fs::remove_all(path_); }
  // Creates an empty file, making any missing parent directories first, and returns its full path.
  std::string Touch(const std::string& name) const {
    fs::create_directories(fs::path(path_ + "/" + name).parent_path());
    std::ofstream(path_ + "/" + name) << "";
    return path_ + "/" + name;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Ports are listed in order of their kernel names, not the order added (ACM0, USB0, USB1). A port
// with a by-id link appears under the link, and virtual consoles such as tty5 are left out.
TEST(PortDiagnosis, AMissingDeviceListsThePortsThatExistByTheirStableNames) {
  platform_test::FakePortTree tree;
  const platform_test::UsbStrings adapter = {"0403", "6001", "FTDI", "FT232R", "A1"};
  tree.AddUsbTty("ttyUSB1", adapter, "ftdi_sio", false);
  tree.AddUsbTty("ttyUSB0", adapter, "ftdi_sio", false);
  tree.AddUsbTty("ttyACM0", adapter, "cdc_acm", true);
  tree.AddVirtualTty("tty5");  // a console, not a serial port
  tree.AddByIdLink("usb-Maker_Adapter_A1-if00-port0", "ttyUSB1");
  const auto lines = DescribeOpenFailure("/dev/ttyUSB7", ENOENT, tree.Places());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string("device /dev/ttyUSB7: ") + std::strerror(ENOENT));
  EXPECT_EQ(lines[1], "serial ports present: " + tree.Dev("ttyACM0") + ", " + tree.Dev("ttyUSB0") + ", " +
                          tree.Dev("serial/by-id/usb-Maker_Adapter_A1-if00-port0"));
  platform_test::FakePortTree empty;
  empty.AddVirtualTty("tty5");
  EXPECT_EQ(DescribeOpenFailure("/dev/ttyUSB7", ENOENT, empty.Places())[1], "no USB or on-board serial port is connected");
}

TEST(PortDiagnosis, PermissionDeniedNamesTheGroupAndTheCommand) {
  TempTree dev;
  const auto lines = DescribeOpenFailure(dev.Touch("ttyUSB0"), EACCES);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "device " + dev.path() + "/ttyUSB0: " + std::strerror(EACCES));
  EXPECT_NE(lines[1].find("sudo usermod -aG "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("log in again"), std::string::npos) << lines[1];
}

// The second open of the same pseudo-terminal fails with EBUSY while holder keeps it. Since holder
// lives in this process, the hint names this test's own PID.
TEST(PortDiagnosis, ABusyPortNamesTheProgramHoldingIt) {
  platform_test::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  platform::SerialPortLinux holder;
  ASSERT_TRUE(holder.Open(pty.SlavePath()));
  platform::SerialPortLinux second;
  EXPECT_FALSE(second.Open(pty.SlavePath()));
  EXPECT_EQ(second.OpenError(), EBUSY);
  const auto lines = DescribeOpenFailure(pty.SlavePath(), second.OpenError());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("(PID " + std::to_string(getpid()) + ")"), std::string::npos) << lines[1];
}

// OpenError follows the latest open: a missing path gives ENOENT, and a regular file gives ENOTTY.
TEST(PortDiagnosis, OpenErrorsOfTheRealPort) {
  TempTree dev;
  platform::SerialPortLinux port;
  EXPECT_FALSE(port.Open(dev.path() + "/none"));
  EXPECT_EQ(port.OpenError(), ENOENT);
  EXPECT_FALSE(port.Open(dev.Touch("plain-file")));
  EXPECT_EQ(port.OpenError(), ENOTTY);
  EXPECT_EQ(DescribeOpenFailure(dev.path() + "/plain-file", ENOTTY)[1], "it is not a serial device");
}

// A network port names the server and what to check there, never device advice.
TEST(PortDiagnosis, NetworkPortsNameTheServerAndWhatToCheck) {
  // For an rfc2217 name the same errno reads differently, with ENOENT meaning an unknown host.
  // Only the start of the first line is compared, so the EHOSTUNREACH text after the server prefix
  // is left free.
  const struct {
    int error;
    const char* reason;
    const char* hint;
  } kCases[] = {
      {ECONNREFUSED, "server 127.0.0.1:4001: connection refused", "is 4001 the port it listens on?"},
      {ENOENT, "server 127.0.0.1:4001: host 127.0.0.1 not found", "check the host name"},
      {ETIMEDOUT, "server 127.0.0.1:4001: no answer in time", "firewall"},
      {EPROTO, "server 127.0.0.1:4001: the server does not offer serial port control (RFC 2217)", "raw TCP"},
      {ECONNRESET, "server 127.0.0.1:4001: the server closed the connection", "another one connected"},
      {EHOSTUNREACH, "server 127.0.0.1:4001: ", "route"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    const auto lines = DescribeOpenFailure("rfc2217://127.0.0.1:4001", c.error);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, std::string(c.reason).size()), c.reason);
    EXPECT_NE(lines[1].find(c.hint), std::string::npos) << lines[1];
  }
  // A malformed rfc2217 name is blamed on the name, and the hint shows the expected form.
  const auto bad = DescribeOpenFailure("rfc2217://nowhere", EINVAL);
  ASSERT_EQ(bad.size(), 2u);
  EXPECT_EQ(bad[0], "port rfc2217://nowhere: not a network port name");
  EXPECT_NE(bad[1].find("rfc2217://HOST:PORT"), std::string::npos);
}

}  // namespace
