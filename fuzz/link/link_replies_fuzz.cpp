// The GUI programmer's link against a board that answers anything: every reply the boot ROM
// and the control program could send (the download's handshake, status bytes, blank-check
// details, read frames) comes from the fuzz input, through the fake port, in fake time. One
// command per run, chosen by the first byte. Checks: no crash, no hang, and a command never
// reports success and an error together.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "flash/chipdef/chip_database.h"
#include "flash/link/flash_link.h"
#include "flash/texts/messages.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/reply_stream.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_serial_port.h"
#include "tests/support/test_port_factory.h"

namespace {

namespace fs = std::filesystem;

using fuzz_replies::ReplyStream;

class QuietProgress final : public flash::ProgressWindow {
 public:
  explicit QuietProgress(std::vector<std::string>& seen) : seen_(seen) {}
  void SetForm(int, bool, const std::optional<std::string>&) override {}
  void SetInfoText(const std::string& text) override { seen_.push_back(text); }
  void SetTitle(const std::string&) override {}
  void SetIcon(flash::MessageIcon) override {}
  void SetButtonCaption(const std::string&) override {}
  void InitBar(int, int, int, int) override {}
  void SetRange(int, int) override {}
  void SetStep(int) override {}
  int SetPos(int) override { return 0; }
  int StepIt() override { return 0; }
  int GetPos() override { return 0; }
  bool IsCancelled() override { return false; }
  void WaitForButton() override {}

 private:
  std::vector<std::string>& seen_;
};

class FuzzUser final : public flash::UserInterface {
 public:
  explicit FuzzUser(ReplyStream& replies) : replies_(replies) {}
  std::unique_ptr<flash::ProgressWindow> CreateProgressWindow() override {
    return std::make_unique<QuietProgress>(seen);
  }
  void ShowMessageBox(const std::string& text, const std::string&, flash::MessageIcon, flash::BoxOwner) override {
    seen.push_back(text);
  }
  bool AskResetTarget(const std::string&, const std::string&) override { return true; }
  bool AskCrcRetry(const std::string&, const std::string&) override { return ++retries < 4 && replies_.Take(); }
  std::optional<std::string> AskSaveFileName(const flash::SaveFileRequest&) override { return savePath; }
  void Beep() override {}
  void PlayWaveFile(const std::string&) override {}
  void ShowDownloadState(bool) override {}
  void FocusChipList() override {}
  void PumpEvents() override {}

  std::vector<std::string> seen;
  std::string savePath;
  int retries = 0;

 private:
  ReplyStream& replies_;
};

// The program directory of every run: CHIPDEF.INI with a chip of two small areas, the
// control program and a hex file with data in both.
const fs::path& ProgramDirectory() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/kvlinkfuzz.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    const fs::path d = pattern;
    std::ofstream(d / "CHIPDEF.INI", std::ios::binary)
        << "[FUZZ]\r\nDownloadFile=ctrl.bin\r\nLoadAddress=0x0400\r\nStartAddress=0x4000,0x5000\r\n"
           "EndAddress=0x43FF,0x51FF\r\nFlashSize=1536\r\nClock=4,8\r\nBaud=9600,19200\r\nBaud2=19200,38400\r\n";
    std::ofstream(d / "ctrl.bin", std::ios::binary) << std::string(64, '\x5A');
    std::ofstream(d / "image.mhx", std::ios::binary)
        << "S214004000000102030405060708090A0B0C0D0E0F33\r\n"
           "S2140051F0000102030405060708090A0B0C0D0E0F32\r\nS804000000FB\r\n";
    static const std::string keep = d.string();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(keep, ignored);
    });
    return d;
  }();
  return dir;
}

bool SawText(const std::vector<std::string>& seen, std::string_view text) {
  for (const std::string& s : seen) {
    if (s.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  flash::SetLanguage(flash::Language::kEnglish);
  const fs::path& dir = ProgramDirectory();
  ReplyStream replies(data + 2, size - 2, 31);
  platform::FakeClock clock;
  platform::FakeSerialPort port(clock);
  port.SetPeer([&](platform::FakeSerialPort& p, const std::vector<uint8_t>&) {
    const std::vector<uint8_t> chunk = replies.Next();
    if (!chunk.empty()) p.QueueInput(chunk, data[1] % 8);
  });
  kvtest::TestPortFactory ports(port);
  FuzzUser user(replies);
  flash::FlashLink link(ports, clock, user);
  flash::LinkSettings& s = link.Settings();
  s.programDirectory = dir.string() + "/";
  s.chipDefPath = (dir / "CHIPDEF.INI").string();
  s.hexFilePath = (dir / "image.mhx").string();
  s.clockIndex = data[1] & 1;
  s.copyFormat = (data[1] & 2) != 0 ? &flash::kIntelHexReadOut : &flash::kSFormatReadOut;
  Check(flash::LoadChipRecord(s.chipDefPath, "FUZZ", s.chip).has_value());
  link.Port().SetCommandBaud(19200);
  user.savePath = (dir / ("copy" + std::to_string(getpid()) + ".out")).string();

  const char* success = nullptr;
  switch (data[0] % 7) {
    case 0: link.RunDownload(); success = "It transferred a control program"; break;
    case 1: link.RunErase(); success = "It Erased a flash"; break;
    case 2: link.RunBlankCheck(); success = "A flash is Erased"; break;
    case 3: link.RunProgramAndVerify(); success = "The Programming ended normally"; break;
    case 4: link.RunReadAndCompare(); success = "The flash and the hex file are identical"; break;
    case 5: link.RunCopy(); success = "The Copy ending"; break;
    default: link.RunFullOperation(); success = "It ended normally completely"; break;
  }
  const bool succeeded = SawText(user.seen, success);
  Check(!(succeeded && SawText(user.seen, "ERROR !!")));
  Check(!(succeeded && SawText(user.seen, "It was canceled")));
  // A command leaves no port open and no progress window behind.
  Check(!link.Port().IsOpen());
  Check(link.Progress().Window() == nullptr);
  // A Copy that did not end well leaves no file under the chosen name.
  if (data[0] % 7 == 5 && !succeeded) Check(!fs::exists(user.savePath));
  std::error_code ignored;
  fs::remove(user.savePath, ignored);
  return 0;
}
