// serburn against a board that answers anything: the BIROM's handshake in each of the three
// dialects, the module's start, its status bytes and read frames all come from the fuzz
// input, through the fake port, in fake time. The first byte picks the chip (and so the
// dialect) and the operations. Checks: no crash, no hang, an exit code that is a class, and
// a read-out file only after a run that ends well.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/reply_stream.h"
#include "serburn/main_flow.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_serial_port.h"
#include "tests/support/test_port_factory.h"

namespace {

namespace fs = std::filesystem;

using fuzz_replies::ReplyStream;

// The program directory: a serburn.cfg that points at it, the sample CHIPDEF.INI, modules
// and auto-erase module; and a small data file.
const fs::path& ProgramDirectory() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/kvserburnfuzz.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    const fs::path d = pattern;
    const fs::path data = KV_DATA_DIR;
    for (const char* name : {"CHIPDEF.INI", "kv40k358.bin", "kv41k604.bin", "kv41k725.bin"}) {
      fs::copy_file(data / name, d / name);
    }
    std::ofstream(d / "serburn.cfg") << "KV40=" << d.string() << "/\nKV41=" << d.string() << "/\n";
    fs::create_directories(d / "ovl" / "41");
    fs::copy_file(data / "ovl" / "41" / "ae_flash.725", d / "ovl" / "41" / "ae_flash.725");
    std::ofstream(d / "image.bin", std::ios::binary) << std::string(1024, '\x3C');
    static const std::string keep = d.string();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(keep, ignored);
    });
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const fs::path& dir = ProgramDirectory();
  ReplyStream replies(data + 1, size - 1, 39);
  platform::FakeClock clock;
  platform::FakeSerialPort port(clock);
  port.SetPeer([&](platform::FakeSerialPort& p, const std::vector<uint8_t>&) {
    const std::vector<uint8_t> chunk = replies.Next();
    if (!chunk.empty()) p.QueueInput(chunk, 1);
  });
  kvtest::TestPortFactory ports(port);

  static const char* const kChips[] = {"/KV40K358", "/KV41K604", "/KV41K725"};
  const std::string readOut = (dir / ("out" + std::to_string(getpid()) + ".bin")).string();
  std::vector<std::string> args = {"/LCOM1", kChips[data[0] % 3]};
  if ((data[0] & 0x04) != 0) args.push_back("/e");
  if ((data[0] & 0x08) != 0) args.push_back("/p");
  if ((data[0] & 0x10) != 0) args.push_back("/v");
  if ((data[0] & 0x20) != 0) args.push_back("/c");
  if ((data[0] & 0x40) != 0) args.push_back("/u");
  if ((data[0] & 0x80) != 0) {
    args.insert(args.end(), {"/r", "/b", readOut});
  } else {
    args.insert(args.end(), {"/b", (dir / "image.bin").string()});
  }

  std::ostringstream out;
  serburn::Environment env{ports, clock, out, [](const std::string&) {}, [] { return false; },
                           dir.string() + "/"};
  const int code = serburn::RunSerburn(args, env);
  Check(code >= 0 && code <= 5);
  if (code != 0) Check(!fs::exists(readOut));
  std::error_code ignored;
  fs::remove(readOut, ignored);
  return 0;
}
