// The main window: start-up from its files, the area rows, the download state, the Copy
// caption toggle, keys, Open, dropped files, letters without Alt, Help.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "flash/app/file_dialogs.h"
#include "flash/app/flash_app.h"
#include "flash/app/flash_dlg.h"
#include "flash/app/path_limit.h"
#include "flash/app/version_text.h"
#include "platform/profile.h"

namespace {

using apptest::BoxLog;
using apptest::ChipSection;
using apptest::ProgramDir;

// Looks up a child widget by its object name, which is the decimal form of the control id, so the
// tests reach controls by the same numbers the window uses; findChild gives nullptr when no child
// of type T carries that name.
template <typename T>
T* Find(QWidget* parent, int id) {
  return parent->findChild<T*>(QString::number(id));
}

// A program directory with a two-chip CHIPDEF.INI.
class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // The first chip has a lower-case name, one area, three clock choices and three baud rates;
    // the second has two areas and neither list, so the tests can see what follows the chip.
    dir_.Write(QStringLiteral("CHIPDEF.INI"),
               ChipSection(QStringLiteral("kv3001"), QStringLiteral("0x1000"), QStringLiteral("0x1FFF"),
                           QStringLiteral("4,8,16"), QStringLiteral("4800,9600,19200")) +
                   ChipSection(QStringLiteral("KV3002"), QStringLiteral("0x0,0x8000"),
                               QStringLiteral("0x7FFF,0xFFFF")));
    // AppFileDialogs() is a shared, assignable hook set, and several tests replace its openFile;
    // saving it here and restoring it in TearDown keeps one test's fake dialog out of the next.
    savedDialogs_ = AppFileDialogs();
  }
  void TearDown() override { AppFileDialogs() = savedDialogs_; }

  // Builds the window from the test directory with an executable path inside it, requires a clean
  // start-up, then shows and activates it so that key clicks and focus checks reach a live, active
  // window.
  std::unique_ptr<CFlashDlg> Start() {
    auto dlg = std::make_unique<CFlashDlg>(dir_.Path(), dir_.Path() + "flash");
    EXPECT_EQ(dlg->Initialize(), StartupResult::kReady);
    dlg->show();
    dlg->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    return dlg;
  }

  ProgramDir dir_;
  FileDialogs savedDialogs_;
};

struct StartupFailureCase {
  const char* name;
  // exePathLength of 0 means the real path inside the directory; any other value replaces the
  // executable path with that many 'x' characters.
  const char* chipDef;  // nullptr: no CHIPDEF.INI at all
  size_t exePathLength;
  StartupResult result;
  const char* text;
};

class StartupFailureTest : public testing::TestWithParam<StartupFailureCase> {};

TEST_P(StartupFailureTest, ShowsItsMessageBoxAndNeverTheWindow) {
  const StartupFailureCase& c = GetParam();
  ProgramDir dir;
  if (c.chipDef != nullptr) dir.Write(QStringLiteral("CHIPDEF.INI"), c.chipDef);
  // A 260-byte executable path is what makes the PathTooLong case fail before the chip file is
  // read.
  const std::string exe = c.exePathLength ? std::string(c.exePathLength, 'x') : dir.Path() + "flash";
  CFlashDlg dlg(dir.Path(), exe);
  BoxLog log;
  // Answers the one expected message box and records its text and caption; the test then requires
  // exactly one box.
  apptest::AnswerNextBox(log);
  EXPECT_EQ(dlg.Initialize(), c.result);
  EXPECT_FALSE(dlg.isVisible());
  ASSERT_EQ(log.texts.size(), 1);
  EXPECT_EQ(log.texts[0], QString::fromLatin1(c.text));
  EXPECT_EQ(log.captions[0], QStringLiteral("flash"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailureTest,
    testing::Values(
        StartupFailureCase{"NoChipDef", nullptr, 0, StartupResult::kRegistFailed, "REGIST FAILED!"},
        StartupFailureCase{"OnlyIncomplete",
                           "[A]\r\nDownloadFile=x\r\nLoadAddress=0\r\nStartAddress=0\r\nEndAddress=F\r\n"
                           "FlashSize=\r\nClock=4\r\nBaud=9600\r\n[B]\r\nClock=4\r\n",
                           0, StartupResult::kRegistFailed, "REGIST FAILED!"},
        StartupFailureCase{"PathTooLong", "[A]\r\n", 260, StartupResult::kPathTooLong,
                           "PATH TOO LONG error"}),
    [](const testing::TestParamInfo<StartupFailureCase>& param) { return std::string(param.param.name); });

TEST_F(MainWindowTest, StartsWithFirstChipAndLastClockWhenStoredIndexesAreTooLarge) {
  // Index 99 exists for neither list: the chip falls back to the first entry and the clock to the
  // last, index 2 of the three clocks.
  dir_.Write(QStringLiteral("DATAFILE.TXT"), "[Recent]\r\nCPU=99\r\nRATE=99\r\nWrite File=C:\\work\\a.mhx\r\n");
  auto dlg = Start();
  auto* chips = Find<QComboBox>(dlg.get(), kIdChipList);
  auto* clocks = Find<QComboBox>(dlg.get(), kIdClockList);
  EXPECT_EQ(chips->count(), 2);
  EXPECT_EQ(chips->currentIndex(), 0);
  // The chip file says "kv3001", yet the list shows it upper-cased.
  EXPECT_EQ(chips->currentText(), QStringLiteral("KV3001"));
  EXPECT_EQ(clocks->count(), 3);
  EXPECT_EQ(clocks->currentIndex(), 2);
  EXPECT_EQ(clocks->currentText(), QStringLiteral("16"));
  // The stored path uses backslashes; only the part after the last one appears in the field.
  EXPECT_EQ(Find<QLineEdit>(dlg.get(), kIdHexFile)->text(), QStringLiteral("a.mhx"));
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("VELMORA FLASH MCU Programmer"));
  // With no Customize.ini the port number is 0, which the title shows as COM1.
  EXPECT_EQ(Find<QGroupBox>(dlg.get(), kIdCommandGroup)->title(), QStringLiteral("Command  to  COM1"));
}

TEST_F(MainWindowTest, AreaRowsFollowTheChip) {
  dir_.Write(QStringLiteral("CHIPDEF.INI"),
             ChipSection(QStringLiteral("ONE"), QStringLiteral("0xFF0000"), QStringLiteral("0xFFFFFF")) +
                 ChipSection(QStringLiteral("SIX"), QStringLiteral("0x0,0x100,0x200,0x300,0x400,0x500"),
                             QStringLiteral("0xFF,0x1FF,0x2FF,0x3FF,0x4FF,0x5FF")));
  auto dlg = Start();
  // Twelve labels in four rows of three: start, end and size of each area.
  const int ids[12] = {1005, 1006, 1007, 1009, 1016, 1017, 1022, 1023, 1024, 1025, 1026, 1028};
  auto row = [&](int r) {
    QStringList texts;
    for (int c = 0; c < 3; ++c) texts << Find<QLabel>(dlg.get(), ids[r * 3 + c])->text();
    return texts.join(QLatin1Char(' '));
  };
  // The size is end minus start plus one: 0xFFFFFF - 0xFF0000 + 1 = 0x10000, printed as six hex
  // digits with an H.
  EXPECT_EQ(row(0), QStringLiteral("FF0000H FFFFFFH 010000H"));
  // An unused row has three empty labels, which join to two spaces.
  EXPECT_EQ(row(1), QStringLiteral("  "));
  EXPECT_EQ(row(3), QStringLiteral("  "));
  Find<QComboBox>(dlg.get(), kIdChipList)->setCurrentIndex(1);
  EXPECT_EQ(row(0), QStringLiteral("000000H 0000FFH 000100H"));
  // SIX has six areas but only four rows exist; row 3 shows its fourth area, 0x300 to 0x3FF, size
  // 0x100.
  EXPECT_EQ(row(3), QStringLiteral("000300H 0003FFH 000100H"));
  // The chip choice was saved.
  EXPECT_EQ(platform::GetProfileInt(dir_.File(QStringLiteral("DATAFILE.TXT")).toStdString(), "Recent", "CPU", -1), 1);
}

TEST_F(MainWindowTest, DownloadStateAfterStartDownloadAndChipOrClockChange) {
  auto dlg = Start();
  const int commands[] = {kIdFullOperation, kIdDownload, kIdErase, kIdBlankCheck,
                          kIdProgram, kIdReadCompare, kIdCopy};
  auto enabled = [&] {
    std::vector<bool> state;
    for (int id : commands) state.push_back(Find<QPushButton>(dlg.get(), id)->isEnabled());
    return state;
  };
  // Before a download only Full Operation and Download are enabled; after one, all seven commands
  // are.
  const std::vector<bool> notDownloaded = {true, true, false, false, false, false, false};
  const std::vector<bool> downloaded(7, true);
  EXPECT_EQ(enabled(), notDownloaded);
  // These four buttons do not depend on the download state.
  for (int id : {kIdCheckSum, kIdSetEnvironment, kIdOpen, kIdHelp}) {
    EXPECT_TRUE(Find<QPushButton>(dlg.get(), id)->isEnabled()) << id;
  }
  dlg->ShowDownloadState(true);  // what a successful download reports
  EXPECT_EQ(enabled(), downloaded);
  // Any change of clock or chip makes the earlier download void, so the state goes back to not
  // downloaded.
  Find<QComboBox>(dlg.get(), kIdClockList)->setCurrentIndex(1);
  EXPECT_EQ(enabled(), notDownloaded);
  dlg->ShowDownloadState(true);
  Find<QComboBox>(dlg.get(), kIdChipList)->setCurrentIndex(1);
  EXPECT_EQ(enabled(), notDownloaded);
  EXPECT_FALSE(dlg->Downloaded());
}

TEST_F(MainWindowTest, DownOpensTheDropDownListsAndF4DoesNothing) {
  auto dlg = Start();
  for (int id : {kIdChipList, kIdClockList}) {
    auto* list = Find<QComboBox>(dlg.get(), id);
    list->setFocus();
    // F4 must not open the list; only the Down key does.
    QTest::keyClick(list, Qt::Key_F4);
    EXPECT_FALSE(list->view()->isVisible()) << id;
    QTest::keyClick(list, Qt::Key_Down);
    // The popup is shown through the event loop, so the check polls for up to five seconds instead
    // of looking once.
    EXPECT_TRUE(apptest::WaitUntil([&] { return list->view()->isVisible(); }, 5000)) << id;
    // Opening the list with Down must not move the selection.
    EXPECT_EQ(list->currentIndex(), 0) << id;
    // Closes the popup so that the next list starts without one open.
    list->hidePopup();
  }
}

TEST_F(MainWindowTest, ChangingTheCrystalFrequencyKeepsTheFocusOnItsList) {
  auto dlg = Start();
  auto* clocks = Find<QComboBox>(dlg.get(), kIdClockList);
  clocks->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), clocks);
  dlg->ShowDownloadState(true);
  clocks->setCurrentIndex(1);
  // The clock change did reset the download state, but resetting it must not move the focus off
  // the list.
  EXPECT_FALSE(Find<QPushButton>(dlg.get(), kIdErase)->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), clocks);
}

TEST_F(MainWindowTest, RightClickOnCopyTogglesItsCaptionEvenWhileDisabled) {
  auto dlg = Start();
  auto* copy = Find<QPushButton>(dlg.get(), kIdCopy);
  ASSERT_FALSE(copy->isEnabled());
  // A right click toggles the caption and the Copy output format even while the button is
  // disabled.
  QTest::mouseClick(copy, Qt::RightButton);
  EXPECT_EQ(copy->text(), QStringLiteral("&Copy_i"));
  // The formats are compared by address, as CopyFormat returns one of the shared format objects.
  EXPECT_EQ(&dlg->CopyFormat(), &flash::kIntelHexReadOut);
  dlg->ShowDownloadState(true);
  QTest::mouseClick(copy, Qt::RightButton);
  EXPECT_EQ(copy->text(), QStringLiteral("&Copy"));
  EXPECT_EQ(&dlg->CopyFormat(), &flash::kSFormatReadOut);
  // A right click elsewhere changes nothing.
  QTest::mouseClick(Find<QPushButton>(dlg.get(), kIdErase), Qt::RightButton);
  EXPECT_EQ(&dlg->CopyFormat(), &flash::kSFormatReadOut);
}

TEST_F(MainWindowTest, EnterAndEscapeDoNotCloseTheWindowButTheCloseBoxDoes) {
  auto dlg = Start();
  QWidget* focus = Find<QComboBox>(dlg.get(), kIdChipList);
  focus->setFocus();
  // Each key goes both to the focused list and to the window itself, so neither path may close the
  // window.
  for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    QTest::keyClick(focus, static_cast<Qt::Key>(key));
    QTest::keyClick(dlg.get(), static_cast<Qt::Key>(key));
  }
  EXPECT_TRUE(dlg->isVisible());
  // A QDialog result of 0 means nothing accepted or rejected it through these keys.
  EXPECT_EQ(dlg->result(), 0);
  dlg->close();
  EXPECT_FALSE(dlg->isVisible());
}

TEST_F(MainWindowTest, CancelledOpenStillRewritesTheRecentSettings) {
  dir_.Write(QStringLiteral("DATAFILE.TXT"), "[Recent]\r\nCPU=1\r\n");
  auto dlg = Start();
  // Confirms that no Write File key exists yet, so the one found afterwards was written by the
  // Open click.
  ASSERT_FALSE(dir_.Read(QStringLiteral("DATAFILE.TXT")).contains("Write File"));
  int asked = 0;
  // A fake open dialog that counts calls, checks that the filter offers the S format types first,
  // and cancels.
  AppFileDialogs().openFile = [&](QWidget*, const FileDialogRequest& request) -> std::optional<QString> {
    ++asked;
    EXPECT_TRUE(request.filter.startsWith(QStringLiteral("S format files (*.mhx *.cnv *.ahx)")));
    return std::nullopt;
  };
  QTest::mouseClick(Find<QPushButton>(dlg.get(), kIdOpen), Qt::LeftButton);
  EXPECT_EQ(asked, 1);
  const QByteArray saved = dir_.Read(QStringLiteral("DATAFILE.TXT"));
  EXPECT_TRUE(saved.contains("CPU=1")) << saved.constData();
  // Even a cancelled Open writes every Recent key: the stored chip index, clock index 0 and an
  // empty Write File.
  EXPECT_TRUE(saved.contains("RATE=0")) << saved.constData();
  EXPECT_TRUE(saved.contains("Write File=")) << saved.constData();
  EXPECT_TRUE(dlg->HexFilePath().empty());
}

TEST_F(MainWindowTest, OpenTakesTheChosenFile) {
  dir_.Write(QStringLiteral("hex/prog.mhx"), "S9030000FC\r\n");
  auto dlg = Start();
  AppFileDialogs().openFile = [&](QWidget*, const FileDialogRequest&) -> std::optional<QString> {
    return dir_.File(QStringLiteral("hex/prog.mhx"));
  };
  // The letter O alone works as Alt+O, also while a drop-down list has the focus.
  auto* chips = Find<QComboBox>(dlg.get(), kIdChipList);
  chips->setFocus();
  // A plain O reaches Open although a combo box has the focus, and must not change the combo's
  // selection.
  QTest::keyClick(chips, Qt::Key_O);
  EXPECT_EQ(Find<QLineEdit>(dlg.get(), kIdHexFile)->text(), QStringLiteral("prog.mhx"));
  EXPECT_EQ(chips->currentIndex(), 0);
  // The settings file keeps the full chosen path while the field shows only the name.
  EXPECT_EQ(platform::GetProfileString(dir_.File(QStringLiteral("DATAFILE.TXT")).toStdString(), "Recent",
                                       "Write File", ""),
            dir_.File(QStringLiteral("hex/prog.mhx")).toStdString());
}

TEST_F(MainWindowTest, DroppedFolderChangesNothingAndOfTwoFilesTheFirstCounts) {
  dir_.Write(QStringLiteral("a.mhx"), "S9030000FC\r\n");
  dir_.Write(QStringLiteral("b.mhx"), "S9030000FC\r\n");
  auto dlg = Start();
  // Sends a drag-enter and then a drop carrying local-file URLs; the enter must be accepted,
  // otherwise the window would get no drop.
  auto dropFiles = [&](const QStringList& names) {
    QList<QUrl> urls;
    for (const QString& name : names) urls << QUrl::fromLocalFile(dir_.File(name));
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &drop);
  };
  // A dropped folder leaves the Hex File empty, and DATAFILE.TXT is not even created.
  dropFiles({QStringLiteral(".")});
  EXPECT_TRUE(dlg->HexFilePath().empty());
  EXPECT_FALSE(dir_.Exists(QStringLiteral("DATAFILE.TXT")));
  // Of two dropped files the first in the list, b.mhx, is taken even though a.mhx sorts first.
  dropFiles({QStringLiteral("b.mhx"), QStringLiteral("a.mhx")});
  EXPECT_EQ(dlg->HexFileName(), QStringLiteral("b.mhx"));
  EXPECT_TRUE(dir_.Read(QStringLiteral("DATAFILE.TXT")).contains("b.mhx"));
  // Taking a new Hex File leaves the download state cleared.
  EXPECT_FALSE(dlg->Downloaded());
}

TEST_F(MainWindowTest, HelpOpensTheHelpDocumentFromTheProgramDirectory) {
  dir_.Write(QStringLiteral("flash_html.html"), "<html></html>");
  auto dlg = Start();
  QString opened;
  // openHelp is replaceable, so the test records the path instead of launching a viewer.
  dlg->openHelp = [&](const QString& path) { opened = path; };
  QTest::mouseClick(Find<QPushButton>(dlg.get(), kIdHelp), Qt::LeftButton);
  EXPECT_EQ(opened, dir_.File(QStringLiteral("flash_html.html")));
}

TEST_F(MainWindowTest, HelpPrefersTheCompiledHelpInTheCurrentDirectory) {
  dir_.Write(QStringLiteral("flash_html.html"), "<html></html>");
  ProgramDir elsewhere;
  elsewhere.Write(QStringLiteral("flash_html.chm"), "ITSF");
  auto dlg = Start();
  QString opened;
  dlg->openHelp = [&](const QString& path) { opened = path; };
  const QString previous = QDir::currentPath();
  // The compiled help lies only in the current directory and the HTML help only in the program
  // directory, so the opened path shows which one wins.
  QDir::setCurrent(elsewhere.File(QString()));
  dlg->OnHelp();
  // The working directory is restored before the check, so a failure does not leave it changed for
  // later tests.
  QDir::setCurrent(previous);
  // Both paths are made canonical, because the current directory can reach the file by another
  // spelling than the test's path.
  EXPECT_EQ(QFileInfo(opened).canonicalFilePath(),
            QFileInfo(elsewhere.File(QStringLiteral("flash_html.chm"))).canonicalFilePath());
}

TEST_F(MainWindowTest, TooltipsFollowTheSetting) {
  // The stored port is zero-based: Com=4 is shown as COM5.
  dir_.Write(QStringLiteral("Customize.ini"), "[Com]\r\nCom=4\r\n[Tool]\r\nToolTips=1\r\n");
  auto dlg = Start();
  EXPECT_EQ(Find<QPushButton>(dlg.get(), kIdDownload)->toolTip(),
            QStringLiteral("Transfers a control program to the microcomputer"));
  EXPECT_EQ(Find<QGroupBox>(dlg.get(), kIdCommandGroup)->title(), QStringLiteral("Command  to  COM5"));
  dir_.Write(QStringLiteral("Customize.ini"), "[Tool]\r\nToolTips=0\r\n");
  // ReadEnvironment reloads the file in a running window; with ToolTips=0 the tooltips are
  // cleared.
  dlg->ReadEnvironment();
  EXPECT_TRUE(Find<QPushButton>(dlg.get(), kIdDownload)->toolTip().isEmpty());
}

// A path of exactly `bytes` bytes below base (which ends in '/'): folders of 3-byte UTF-8
// characters, so that a cut at any byte count would split one, then a file "pp...p.mhx".
std::string PathOfLength(const std::string& base, size_t bytes) {
  // Precondition: bytes is at least base.size() + 4, so that the ".mhx" fits.
  std::string path = base;
  size_t rest = bytes - base.size();
  // Each pass adds 80 three-byte characters and a '/', 241 bytes, keeping every folder name at 240
  // bytes; the final file name is at most 250 bytes. Example: rest 600 becomes 359 and then 118,
  // and the file name is 114 'p's plus ".mhx".
  while (rest > 250) {
    for (int i = 0; i < 80; ++i) path += "\xE6\x97\xA5";
    path += '/';
    rest -= 241;
  }
  return path + std::string(rest - 4, 'p') + ".mhx";
}

// The two ways a user names the Hex File in the window.
struct ChooseWay {
  const char* name;
  std::function<void(CFlashDlg&, const QString&)> choose;
};
// The Open way installs a fake dialog that returns the path and then runs OnOpen; the drop way
// passes the path straight to OnDropFiles. The hook stays set until TearDown restores it.
const ChooseWay kChooseWays[] = {
    {"Open",
     [](CFlashDlg& dlg, const QString& path) {
       AppFileDialogs().openFile = [path](QWidget*, const FileDialogRequest&) -> std::optional<QString> { return path; };
       dlg.OnOpen();
     }},
    {"drop", [](CFlashDlg& dlg, const QString& path) { dlg.OnDropFiles({path}); }},
};

TEST(PathLimitTest, ThePlatformLimitCountsBytesWithoutTheNul) {
  // The limit is PATH_MAX less one byte for the terminating NUL.
  EXPECT_EQ(MaxPathBytes(), static_cast<size_t>(PATH_MAX) - 1);
  // 261 bytes is under the limit, so the check is not a fixed 260 bytes.
  EXPECT_TRUE(PathWithinLimit(std::string(261, 'a')));
  EXPECT_TRUE(PathWithinLimit(std::string(MaxPathBytes(), 'a')));
  EXPECT_FALSE(PathWithinLimit(std::string(MaxPathBytes() + 1, 'a')));
}

TEST_F(MainWindowTest, PathsUpToTheLimitAreTakenWholeAndSurviveARestart) {
  const std::string path = PathOfLength(dir_.Path(), MaxPathBytes());
  ASSERT_EQ(path.size(), MaxPathBytes());
  const QString file = QString::fromStdString(path);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
  QFile hex(file);
  ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
  hex.write("S9030000FC\r\n");
  hex.close();
  for (const ChooseWay& way : kChooseWays) {
    // Deleting DATAFILE.TXT first means the restarted window can only find the path this way
    // saved.
    QFile::remove(dir_.File(QStringLiteral("DATAFILE.TXT")));
    {
      // The inner scope destroys the first window before the second starts, as a real restart
      // would.
      auto dlg = Start();
      way.choose(*dlg, file);
      EXPECT_EQ(dlg->HexFilePath(), path) << way.name;
    }
    auto restarted = Start();
    // The restarted window reads the path back byte for byte, with no character split by a cut.
    EXPECT_EQ(restarted->HexFilePath(), path) << way.name;
    EXPECT_EQ(restarted->HexFileName(), QFileInfo(file).fileName()) << way.name;
  }
}

TEST_F(MainWindowTest, PathsOverTheLimitAreRefusedEverywhereAndNeverCut) {
  dir_.Write(QStringLiteral("a.mhx"), "S9030000FC\r\n");
  const std::string kept = dir_.File(QStringLiteral("a.mhx")).toStdString();
  const std::string tooLong = PathOfLength(dir_.Path(), MaxPathBytes() + 1);
  for (const ChooseWay& way : kChooseWays) {
    // A valid path is stored first, so a refused choice must leave exactly that path in place.
    platform::WriteProfileString(dir_.File(QStringLiteral("DATAFILE.TXT")).toStdString(), "Recent", "Write File", kept);
    auto dlg = Start();
    way.choose(*dlg, QString::fromStdString(tooLong));
    EXPECT_EQ(dlg->HexFilePath(), kept) << way.name;
  }
  // Stored in DATAFILE.TXT by another program: no Hex File, and no cut-off path either.
  platform::WriteProfileString(dir_.File(QStringLiteral("DATAFILE.TXT")).toStdString(), "Recent", "Write File", tooLong);
  auto dlg = Start();
  // A stored path one byte over the limit is dropped whole rather than cut to fit.
  EXPECT_EQ(dlg->HexFilePath(), "");
  EXPECT_EQ(dlg->HexFileName(), QString());
}

struct VersionCase {
  uint32_t ms, ls;
  bool preRelease;
  const char* text;
};

TEST(VersionTextTest, FormatsProductVersion) {
  // Per these cases, V takes the low half of ms and L the hundreds of ls: 2701 gives L27 and 99
  // gives L00; the high half of ms, 2 in the third case, does not appear.
  const VersionCase cases[] = {
      {0x00000001, 0x00000A8D, false, "V01,L27"},  // 0.1.0.2701
      {0x00000001, 0x00000A8D, true, "V01,L27 b01"},
      {0x00020003, 0x00000063, false, "V03,L00"},
  };
  for (const VersionCase& c : cases) EXPECT_EQ(FormatVersionText(c.ms, c.ls, c.preRelease), c.text);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, AboutBoxShowsTheVersion) {
  auto dlg = Start();
  QString caption, version;
  // The callback runs once the About box is modal; it reads the version label and clicks button 1,
  // so that OnAbout returns.
  apptest::WhenModal([&](QWidget* modal) {
    caption = modal->windowTitle();
    version = modal->findChild<QLabel*>(QStringLiteral("1027"))->text();
    modal->findChild<QPushButton*>(QStringLiteral("1"))->click();
  });
  dlg->OnAbout();
  EXPECT_EQ(caption, QStringLiteral("(C)Information"));
  EXPECT_EQ(version, QString::fromStdString(dlg->VersionText()));
  EXPECT_EQ(Find<QLabel>(dlg.get(), kIdVersion)->text(), QString::fromStdString(dlg->VersionText()));
  // kVersionReadError is what VersionText holds when no version could be read; here a version must
  // have been found.
  EXPECT_NE(dlg->VersionText(), kVersionReadError);
}

TEST_F(MainWindowTest, WindowAndAboutBoxShowTheProgramIcon) {
  auto dlg = Start();
  EXPECT_FALSE(dlg->windowIcon().isNull());
  // Renders the icon at 32x32, so an icon that holds no usable image fails too.
  EXPECT_FALSE(dlg->windowIcon().pixmap(32, 32).isNull());
  QPixmap picture;
  apptest::WhenModal([&](QWidget* modal) {
    // The picture is the one label without text.
    for (QLabel* label : modal->findChildren<QLabel*>()) {
      if (label->text().isEmpty()) picture = label->pixmap();
    }
    modal->findChild<QPushButton*>(QStringLiteral("1"))->click();
  });
  dlg->OnAbout();
  ASSERT_FALSE(picture.isNull());
  // The picture is the icon's, not an empty square.
  const QImage image = picture.toImage();
  bool drawn = false;
  // Stops at the first pixel with non-zero alpha; a fully transparent image would leave drawn
  // false.
  for (int y = 0; y < image.height() && !drawn; ++y) {
    for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) != 0;
  }
  EXPECT_TRUE(drawn);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, ApplicationRunsUntilTheWindowIsClosed) {
  QString title;
  // The queued call only runs once InitInstance's event loop starts; it waits for the window,
  // sends Escape, which must not end the run, and then closes the window, which must.
  QTimer::singleShot(0, [&] {
    apptest::WaitUntil([] { return QApplication::activeWindow() != nullptr; });
    QWidget* window = QApplication::activeWindow();
    title = window->windowTitle();
    QTest::keyClick(window, Qt::Key_Escape);  // ignored
    window->close();
  });
  CFlashApp app;
  // InitInstance runs the event loop and returns 0 after a normal close.
  EXPECT_EQ(app.InitInstance(dir_.Path(), dir_.Path() + "flash"), 0);
  EXPECT_EQ(title, QStringLiteral("VELMORA FLASH MCU Programmer"));
}

TEST(FlashAppTest, StartupFailureEndsWithoutTheWindow) {
  apptest::ProgramDir empty;
  BoxLog log;
  apptest::AnswerNextBox(log);
  CFlashApp app;
  // An empty directory has no CHIPDEF.INI, so start-up shows REGIST FAILED! and InitInstance
  // returns 1 without running the window.
  EXPECT_EQ(app.InitInstance(empty.Path(), empty.Path() + "flash"), 1);
  EXPECT_EQ(log.texts, QStringList{QStringLiteral("REGIST FAILED!")});
}

}  // namespace

namespace {

// Opens the window menu with open(), picks its About entry and returns the caption of the
// box that comes up (empty when none did).
QString AboutCaptionThroughTheWindowMenu(const std::function<void()>& open) {
  QString caption;
  // Queued before open(), because the menu runs its own event loop; the call runs inside it, finds
  // the About entry by its caption, captures the box's title and closes the menu. A failed ASSERT
  // there only leaves the lambda.
  QTimer::singleShot(0, [&] {
    apptest::WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* about = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->text() == QStringLiteral("version(flash) (&A)...")) about = action;
    }
    ASSERT_NE(about, nullptr);
    apptest::WhenModal([&](QWidget* modal) {
      caption = modal->windowTitle();
      modal->close();
    });
    about->trigger();
    menu->close();
  });
  open();
  // Waits up to five seconds for the caption; the result stays empty if the box never appeared.
  apptest::WaitUntil([&] { return !caption.isEmpty(); }, 5000);
  return caption;
}

TEST_F(MainWindowTest, AltSpaceMenuReachesTheAboutBox) {
  auto dlg = Start();
  EXPECT_EQ(AboutCaptionThroughTheWindowMenu([&] { QTest::keyClick(dlg.get(), Qt::Key_Space, Qt::AltModifier); }),
            QStringLiteral("(C)Information"));
}

// A right click on the window's background reaches the same menu on any desktop; on a
// button it does not (the Copy button's right press keeps its meaning).
TEST_F(MainWindowTest, RightClickOnTheWindowReachesTheAboutBox) {
  auto dlg = Start();
  const QPoint background(2, 2);
  // No child lies under (2, 2), so the event really lands on the window's background.
  ASSERT_EQ(dlg->childAt(background), nullptr);
  EXPECT_EQ(AboutCaptionThroughTheWindowMenu([&] {
              QContextMenuEvent onBackground(QContextMenuEvent::Mouse, background, dlg->mapToGlobal(background));
              QApplication::sendEvent(dlg.get(), &onBackground);
            }),
            QStringLiteral("(C)Information"));

  QWidget* copy = Find<QWidget>(dlg.get(), kIdCopy);
  const QPoint onButton = copy->mapTo(dlg.get(), copy->rect().center());
  QContextMenuEvent onCopy(QContextMenuEvent::Mouse, onButton, dlg->mapToGlobal(onButton));
  QApplication::sendEvent(dlg.get(), &onCopy);
  // A context event over the Copy button opens no menu, so its right press keeps its toggle
  // meaning.
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(MainWindowTest, LabelLettersMoveTheFocusToTheirLists) {
  auto dlg = Start();
  QWidget* hexField = Find<QWidget>(dlg.get(), kIdHexFile);
  hexField->setFocus();
  // Y is the clock list's letter and T the chip list's; each moves the focus without Alt.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y);
  EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(dlg.get(), kIdClockList));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_T);
  EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(dlg.get(), kIdChipList));
  // Letters without a mnemonic do nothing.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q);
  EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(dlg.get(), kIdChipList));
  // A letter with no mnemonic neither moves the focus nor changes the chip selection.
  EXPECT_EQ(Find<QComboBox>(dlg.get(), kIdChipList)->currentIndex(), 0);
}

}  // namespace

// A settings file that cannot be written is said once per run, never dropped in silence.
TEST_F(MainWindowTest, UnwritableRecentSettingsAreReportedOnce) {
  // A directory named DATAFILE.TXT makes every write of the settings file fail.
  ASSERT_TRUE(QDir(QString::fromStdString(dir_.Path())).mkdir(QStringLiteral("DATAFILE.TXT")));
  auto dlg = Start();
  EXPECT_EQ(dlg->SettingsDirectory(), dir_.Path());
  AppFileDialogs().openFile = [](QWidget*, const FileDialogRequest&) -> std::optional<QString> {
    return std::nullopt;
  };
  apptest::BoxLog log;
  // The box may come up later than the click, so the test waits for it before it looks at the
  // text.
  apptest::AnswerNextBox(log, 0x00000400, dlg.get());
  QTest::mouseClick(Find<QPushButton>(dlg.get(), kIdOpen), Qt::LeftButton);
  ASSERT_TRUE(apptest::WaitUntil([&] { return log.texts.size() == 1; }));
  EXPECT_TRUE(log.texts[0].contains(QString::fromStdString(dlg->DataFilePath()))) << log.texts[0].toStdString();
  // The message names the file and includes the system's error text for writing to a directory.
  EXPECT_TRUE(log.texts[0].contains(QStringLiteral("Is a directory"))) << log.texts[0].toStdString();
  // The second failed save says nothing more.
  QTest::mouseClick(Find<QPushButton>(dlg.get(), kIdOpen), Qt::LeftButton);
  // Gives any second box 200 ms to appear; the log must still hold only the first.
  QTest::qWait(200);
  EXPECT_EQ(log.texts.size(), 1);
}
