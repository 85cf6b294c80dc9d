// The GUI programmer's main window, under Qt's offscreen platform, downloading to kvsim and
// running Program & Verify of a hex file that fills the whole 576 KiB image; then the peak
// resident memory of this process, which holds the window, the link and Qt as flash does
// (target: at most 40 MiB). A user is played by a timer that resets the board when asked
// and presses OK under every message. Prints a FIGURE line for bench/run.
//
//   gui_program_bench      (sets QT_QPA_PLATFORM=offscreen unless it is set)
#include <sys/resource.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_figure.h"
#include "flash/app/flash_dlg.h"
#include "flash/app/progress_dlg.h"
#include "flash/hexfile/flash_image.h"
#include "flash/output/record_format.h"
#include "platform/serial_port_linux.h"
#include "tests/support/kvsim_harness.h"
#include "tests/support/test_port_factory.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStart = 0x10000;
constexpr uint32_t kSize = flash::kFlashImageSize;

// Presses OK under each new message: of a message box (after resetting the board when the
// box asks for it) and of a progress window that waits for its OK.
class OkPresser {
 public:
  explicit OkPresser(kvsim_harness::KvsimProcess& board) : board_(board) {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start();
  }
  QStringList seen;

 private:
  void Answer() {
    if (busy_) return;
    busy_ = true;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      seen << box->text();
      if (box->text().startsWith(QStringLiteral("Please reset the microcontroller"))) board_.ResetIntoBoot();
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
    } else {
      for (QWidget* top : QApplication::topLevelWidgets()) PressProgressOk(dynamic_cast<CProgressDlg*>(top));
    }
    busy_ = false;
  }
  void PressProgressOk(CProgressDlg* window) {
    if (window == nullptr || !window->isVisible()) return;
    auto* button = window->findChild<QPushButton*>(QString::number(CProgressDlg::kIdButton));
    auto* info = window->findChild<QLabel*>(QString::number(CProgressDlg::kIdInfo));
    if (button == nullptr || info == nullptr || !button->isEnabled()) return;
    if (button->text().compare(QStringLiteral("ok"), Qt::CaseInsensitive) != 0) return;
    if (window == answered_ && info->text() == answeredText_) return;
    answered_ = window;
    answeredText_ = info->text();
    seen << info->text();
    button->click();
  }

  kvsim_harness::KvsimProcess& board_;
  QTimer timer_;
  QPointer<CProgressDlg> answered_;
  QString answeredText_;
  bool busy_ = false;
};

// S2 records of image from kStart on, as a read-out writes them.
void WriteHexFile(const fs::path& path, const std::vector<uint8_t>& image) {
  std::ofstream out(path, std::ios::binary);
  char line[flash::kRecordLineBufferSize];
  for (size_t i = 0; i < image.size(); i += 16) {
    const size_t n = flash::FormatSRecord(line, std::span(image).subspan(i, 16), static_cast<uint32_t>(kStart + i),
                                          flash::kSRecordData24);
    out.write(line, static_cast<std::streamsize>(n - 1)) << "\r\n";
  }
  out << "S804000000FB\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const std::string data = kvsim_harness::SourceDataDir();
  const fs::path dir = fs::temp_directory_path() / ("guibench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(data) / "os3f10.ctl", dir / "os3f10.ctl");
  {
    std::ofstream chipdef(dir / "CHIPDEF.INI", std::ios::binary);
    chipdef << "[BENCH576]\r\nDownloadFile=os3f10.ctl\r\nLoadAddress=0x0400\r\nStartAddress=0x" << std::hex << kStart
            << "\r\nEndAddress=0x" << (kStart + kSize - 1) << std::dec << "\r\nFlashSize=" << kSize
            << "\r\nClock=16\r\nBaud=57600\r\nBaud2=115200\r\n";
  }
  // No blank block: every block of the image goes over the line.
  std::vector<uint8_t> image(kSize);
  std::mt19937 random(7);
  for (uint8_t& b : image) b = static_cast<uint8_t>(random() % 255);
  WriteHexFile(dir / "image.mhx", image);
  std::ofstream(dir / "DATAFILE.TXT", std::ios::binary)
      << "[Recent]\r\nCPU=0\r\nRATE=0\r\nWrite File=" << (dir / "image.mhx").string() << "\r\n";
  std::ofstream(dir / "Customize.ini", std::ios::binary) << "[Com]\r\nCom=0\r\n";

  kvsim_harness::KvsimProcess board;
  kvsim_harness::KvsimOptions o;
  o.chipdef = (dir / "CHIPDEF.INI").string();
  o.chip = "BENCH576";
  o.clock = "16";
  o.extraArgs = {"--program-ms", "0"};
  if (!board.Start(o)) {
    std::fprintf(stderr, "kvsim: %s\n", board.Error().c_str());
    return 1;
  }
  platform::SerialPortLinux device;
  kvtest::TestPortFactory ports(device);
  ports.Map("COM1", board.LinkPath());

  bool equal = false;
  QStringList seen;
  {
    CFlashDlg window(dir.string() + "/", dir.string() + "/flash", ports);
    if (window.Initialize() != StartupResult::kReady) {
      std::fprintf(stderr, "the main window did not start\n");
      return 1;
    }
    window.show();
    OkPresser user(board);
    window.findChild<QPushButton*>(QString::number(kIdDownload))->click();
    window.findChild<QPushButton*>(QString::number(kIdProgram))->click();
    seen = user.seen;
    const std::string flash = board.ReadFlashImage();
    equal = flash.size() >= image.size() &&
            std::equal(image.begin(), image.end(), reinterpret_cast<const uint8_t*>(flash.data()));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  std::printf("flash's window offscreen: Download, then Program & Verify of %u KiB; flash %s\n", kSize / 1024,
              equal ? "equals the image" : "DIFFERS");
  for (const QString& text : seen) std::printf("  message: %s\n", text.toStdString().c_str());
  std::printf("  peak RSS of this process: %.2f MiB\n", peakMiB);
  const std::string figure = "flash (window offscreen, in one process) peak RSS after Program & Verify 576 KiB";
  if (equal) {
    bench::PrintAtMost(figure, peakMiB, "MiB", 40.0);
  } else {
    bench::PrintFigure(figure + ": flash equals image", 0, "", "1", bench::Verdict::kFail);
  }
  board.Stop();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return equal ? 0 : 1;
}
