// The settings sheet: only the pages shown write, an out-of-range port writes an empty
// value, wave names are checked, and the main window reloads the file afterwards.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "flash/app/app_strings.h"
#include "flash/app/custom_prop.h"
#include "flash/app/environment_settings.h"
#include "flash/app/file_dialogs.h"
#include "flash/app/flash_dlg.h"
#include "flash/app/path_limit.h"
#include "flash/app/recent_settings.h"
#include "flash/app/sound_player.h"
#include "flash/texts/messages.h"
#include "platform/profile.h"

namespace {

using apptest::BoxLog;
using apptest::ProgramDir;

class SettingsSheetTest : public testing::Test {
 protected:
  // Path of the settings file that the sheet reads and writes.
  std::string Ini() const { return dir_.File(QStringLiteral("Customize.ini")).toStdString(); }
  std::string Value(const char* section, const char* key) const {
    // "(missing)" as the default tells an absent key apart from a key written with an empty value.
    return platform::GetProfileString(Ini(), section, key, "(missing)");
  }
  // Runs the sheet; step runs once it is open and must close it.
  void RunSheet(const EnvironmentSettings& settings, std::function<void(CCustomPropMain&)> step) {
    // The WhenModal step runs once DoModal has the sheet up; DoModal only returns after the step
    // has closed the sheet.
    CCustomPropMain sheet(nullptr, Ini());
    apptest::WhenModal([&](QWidget*) { step(sheet); });
    sheet.DoModal(settings);
  }
  // Sounds on, with an existing wave file for ERROR.
  EnvironmentSettings SoundOnWithErrorWave() const {
    // Writes a real wave file, because the sheet checks the ERROR path against the disk.
    dir_.Write(QStringLiteral("ding.wav"), "RIFF");
    EnvironmentSettings settings;
    settings.soundOn = 1;
    settings.errorEnable = 1;
    settings.errorPath = dir_.File(QStringLiteral("ding.wav")).toStdString();
    return settings;
  }
  static QPushButton* Button(QWidget* parent, int id) {
    return parent->findChild<QPushButton*>(QString::number(id));
  }
  ProgramDir dir_;
};

TEST_F(SettingsSheetTest, OkWritesOnlyTheFirstPageWhenNoOtherWasShown) {
  EnvironmentSettings settings;
  settings.portNumber = 2;
  RunSheet(settings, [&](CCustomPropMain& sheet) {
    // Port number 2 checks radio 1039; clicking 1056, COM20, stores 19, since stored numbers are
    // zero-based.
    EXPECT_TRUE(sheet.findChild<QRadioButton*>(QStringLiteral("1039"))->isChecked());
    sheet.findChild<QRadioButton*>(QStringLiteral("1056"))->click();  // COM20
    Button(&sheet, 1)->click();
  });
  // Only the page that was shown writes its keys: the Sound and Tool keys stay absent.
  EXPECT_EQ(Value("Com", "Com"), "19");
  EXPECT_EQ(Value("Sound", "Sound"), "(missing)");
  EXPECT_EQ(Value("Tool", "ToolTips"), "(missing)");
}

TEST_F(SettingsSheetTest, ShownPagesWriteTheirKeysAndCancelWritesNothing) {
  EnvironmentSettings settings;
  settings.toolTipsOn = 1;
  RunSheet(settings, [&](CCustomPropMain& sheet) {
    sheet.Tabs()->setCurrentIndex(2);
    auto* tips = sheet.findChild<QCheckBox*>(QStringLiteral("1062"));
    EXPECT_TRUE(tips->isChecked());
    tips->click();
    Button(&sheet, 2)->click();  // Cancel
  });
  // Cancel writes nothing, not even the first page.
  EXPECT_EQ(Value("Tool", "ToolTips"), "(missing)");
  EXPECT_EQ(Value("Com", "Com"), "(missing)");

  RunSheet(settings, [&](CCustomPropMain& sheet) {
    sheet.Tabs()->setCurrentIndex(2);
    sheet.findChild<QCheckBox*>(QStringLiteral("1062"))->click();
    // Changing a value enables Apply, while Help stays disabled.
    QPushButton* apply = Button(&sheet, CCustomPropMain::kIdApply);
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_FALSE(Button(&sheet, CCustomPropMain::kIdHelp)->isEnabled());
    Button(&sheet, 1)->click();
  });
  EXPECT_EQ(Value("Tool", "ToolTips"), "0");
  // The Com page was shown as the first page, so it writes too; port 0 comes from the default
  // settings.
  EXPECT_EQ(Value("Com", "Com"), "0");
  // The Sound page was never opened, so its keys stay absent.
  EXPECT_EQ(Value("Sound", "Sound"), "(missing)");
}

TEST_F(SettingsSheetTest, OutOfRangePortSelectsNothingAndWritesAnEmptyValue) {
  dir_.Write(QStringLiteral("CHIPDEF.INI"),
             apptest::ChipSection(QStringLiteral("KV1"), QStringLiteral("0"), QStringLiteral("0xFFF")));
  dir_.Write(QStringLiteral("Customize.ini"), "[Com]\r\nCom=25\r\n");
  CFlashDlg dlg(dir_.Path(), dir_.Path() + "flash");
  ASSERT_EQ(dlg.Initialize(), StartupResult::kReady);
  // The title shows Com=25 as COM26 before the sheet is opened.
  EXPECT_EQ(dlg.findChild<QGroupBox*>(QStringLiteral("1080"))->title(), QStringLiteral("Command  to  COM26"));
  apptest::WhenModal([&](QWidget* modal) {
    auto* sheet = dynamic_cast<CCustomPropMain*>(modal);
    ASSERT_NE(sheet, nullptr);
    // No radio button matches port 25, so none is checked.
    for (QRadioButton* radio : sheet->ComPage().findChildren<QRadioButton*>()) EXPECT_FALSE(radio->isChecked());
    Button(sheet, 1)->click();
  });
  dlg.OnSetEnvironment();
  // With no port chosen, OK writes an empty value, which reads back as 0 and turns the window's
  // title to COM1.
  EXPECT_EQ(Value("Com", "Com"), "");
  EXPECT_EQ(dlg.Environment().portNumber, 0);
  EXPECT_EQ(dlg.findChild<QGroupBox*>(QStringLiteral("1080"))->title(), QStringLiteral("Command  to  COM1"));
}

TEST_F(SettingsSheetTest, ComValuesOutsideThePortNumbersAreCom1NeverAnotherPort) {
  struct Case {
    const char* value;
    int port;
  };
  // Values from 0 to 255, hexadecimal 0x10 included, are kept; negative, larger or non-numeric
  // values all read as port 0, which is COM1.
  for (const Case& c : {Case{"0", 0}, Case{"19", 19}, Case{"25", 25}, Case{"255", 255}, Case{"-1", 0},
                        Case{"256", 0}, Case{"300", 0}, Case{"0x10", 16}, Case{"4294967295", 0}, Case{"COM3", 0}}) {
    SCOPED_TRACE(c.value);
    dir_.Write(QStringLiteral("Customize.ini"), QByteArray("[Com]\r\nCom=") + c.value + "\r\n");
    EXPECT_EQ(ReadEnvironmentSettings(Ini()).portNumber, c.port);
  }
}

TEST_F(SettingsSheetTest, PathsWithALineBreakOrNulAreNoPathsSoTheFilesCanBeSavedAgain) {
  // A lone CR inside a value survives the line split; no INI line could hold it again.
  dir_.Write(QStringLiteral("Customize.ini"), "[Sound]\r\nErrorPass=/a/ding\rx.wav\r\nEndPass=/a/end.wav\r\n");
  const EnvironmentSettings env = ReadEnvironmentSettings(Ini());
  EXPECT_EQ(env.errorPath, kNoWaveFile);
  EXPECT_EQ(env.endPath, "/a/end.wav");

  dir_.Write(QStringLiteral("DATAFILE.TXT"), "[Recent]\r\nCPU=2\r\nWrite File=/a/fw\rx.mhx\r\n");
  const std::string dataFile = dir_.File(QStringLiteral("DATAFILE.TXT")).toStdString();
  const RecentSettings recent = LoadRecentSettings(dataFile);
  // Only the spoilt path is dropped; the chip index from the same file survives, and saving then
  // rewrites the file so that it can be read again.
  EXPECT_EQ(recent.chipIndex, 2);
  EXPECT_EQ(recent.hexFilePath, "");
  EXPECT_TRUE(SaveRecentSettings(dataFile, recent));
  EXPECT_EQ(LoadRecentSettings(dataFile).chipIndex, 2);

  // A NUL byte in a damaged file is no part of a path either.
  dir_.Write(QStringLiteral("DATAFILE.TXT"), QByteArray("[Recent]\r\nWrite File=/a/fw\0x.mhx\r\n", 34));
  EXPECT_EQ(LoadRecentSettings(dataFile).hexFilePath, "");
}

TEST_F(SettingsSheetTest, EachPortShowsTheDeviceItReaches) {
  // KVPORT_COM7 replaces the device for COM7; COM1 keeps /dev/ttyS0. The variable is removed
  // afterwards so that other tests see the usual devices.
  qputenv("KVPORT_COM7", "/dev/pts/77");
  RunSheet(EnvironmentSettings{}, [&](CCustomPropMain& sheet) {
    EXPECT_EQ(sheet.findChild<QRadioButton*>(QStringLiteral("1043"))->text(), QStringLiteral("COM7"));
    EXPECT_EQ(sheet.findChild<QRadioButton*>(QStringLiteral("1043"))->toolTip(), QStringLiteral("/dev/pts/77"));
    EXPECT_EQ(sheet.findChild<QRadioButton*>(QStringLiteral("1037"))->toolTip(), QStringLiteral("/dev/ttyS0"));
    Button(&sheet, 2)->click();
  });
  qunsetenv("KVPORT_COM7");
}

TEST(WaveNameTest, AcceptsOnlyNamesEndingInDotWav) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"<none>", true},   {"a.wav", true},      {"C:\\snd\\Ding.WAV", true},
               {"C:\\.wav", false}, {"/tmp/.wav", false}, {"abc.mp3", false},
               {".wav", false},     {"", false},          {"x.wave", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(CCustomPropSound::IsValidWaveName(QString::fromLatin1(c.text)), c.valid) << c.text;
  }
}

TEST_F(SettingsSheetTest, TypedWaveNameWithMistakeBringsMessage558AndIsRestored) {
  const EnvironmentSettings settings = SoundOnWithErrorWave();
  BoxLog log;
  RunSheet(settings, [&](CCustomPropMain& sheet) {
    sheet.Tabs()->setCurrentIndex(1);
    CCustomPropSound& page = sheet.SoundPage();
    auto* file = page.findChild<QComboBox*>(QStringLiteral("1078"));
    ASSERT_TRUE(file->isEnabled());
    ASSERT_TRUE(file->isVisible());
    EXPECT_EQ(file->currentText(), QString::fromStdString(settings.errorPath));
    file->setFocus();
    // Lets the focus-in handling finish before the text is selected, so the typed name replaces
    // the whole shown name.
    QApplication::processEvents();
    file->lineEdit()->selectAll();
    QTest::keyClicks(file->lineEdit(), QStringLiteral("abc.mp3"));
    apptest::AnswerNextBox(log, 0x00000400, &sheet);
    // Moving the focus to the event list validates the typed name; abc.mp3 brings the box and the
    // earlier path is shown again.
    page.findChild<QComboBox*>(QStringLiteral("1049"))->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(file->currentText(), QString::fromStdString(settings.errorPath));
    // A valid name is taken for the event that was shown when the box got the focus.
    sheet.activateWindow();  // the window manager does this when the box closes
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    file->setFocus();
    QApplication::processEvents();
    file->setEditText(QStringLiteral("<none>"));
    page.findChild<QComboBox*>(QStringLiteral("1049"))->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(page.errorPath, QStringLiteral("<none>"));
    EXPECT_EQ(page.errorEnable, 0);
    Button(&sheet, 1)->click();
  });
  ASSERT_EQ(log.texts.size(), 1);
  // The caption is "falsh", as the sheet shows it.
  EXPECT_EQ(log.captions[0], QStringLiteral("falsh"));
  EXPECT_EQ(log.texts[0], QStringLiteral("The entry file has a mistake\nIt returns to the original file"));
  EXPECT_EQ(Value("Sound", "Sound"), "1");
  EXPECT_EQ(Value("Sound", "ErrorPass"), "<none>");
  EXPECT_EQ(Value("Sound", "ErrorEnable"), "0");
  EXPECT_EQ(Value("Sound", "EndPass"), "<none>");
}

// Types text into the wave-file box of the Sound page, which keeps the focus.
QComboBox* TypeIntoFileBox(CCustomPropMain& sheet, const QString& text) {
  // Selects the Sound page, focuses the wave-file box, replaces its text by typing, and requires
  // that the box still has the focus, so that any check happens only when OK is pressed.
  sheet.Tabs()->setCurrentIndex(1);
  auto* file = sheet.SoundPage().findChild<QComboBox*>(QStringLiteral("1078"));
  file->setFocus();
  QApplication::processEvents();
  file->lineEdit()->selectAll();
  QTest::keyClicks(file->lineEdit(), text);
  EXPECT_TRUE(file->hasFocus());
  return file;
}

TEST_F(SettingsSheetTest, TypedWavePathIsStoredHoweverOkIsPressed) {
  dir_.Write(QStringLiteral("typed.wav"), "RIFF");
  const QString typed = dir_.File(QStringLiteral("typed.wav"));
  const struct {
    const char* name;
    std::function<void(CCustomPropMain&, QComboBox*)> pressOk;
  } ways[] = {
      {"Enter in the box", [](CCustomPropMain&, QComboBox* file) { QTest::keyClick(file->lineEdit(), Qt::Key_Return); }},
      {"OK by a key, the focus staying in the box", [](CCustomPropMain& sheet, QComboBox*) { Button(&sheet, 1)->click(); }},
      {"OK by the mouse", [](CCustomPropMain& sheet, QComboBox*) { QTest::mouseClick(Button(&sheet, 1), Qt::LeftButton); }},
  };
  for (const auto& way : ways) {
    // Each way starts with no settings file, so the values read afterwards come from this OK only.
    QFile::remove(dir_.File(QStringLiteral("Customize.ini")));
    EnvironmentSettings settings;
    settings.soundOn = 1;
    bool closed = false;
    CCustomPropMain sheet(nullptr, Ini());
    apptest::WhenModal([&](QWidget*) {
      way.pressOk(sheet, TypeIntoFileBox(sheet, typed));
      // If the sheet does not close within five seconds, it is rejected, so that DoModal still
      // returns and the failure is reported.
      closed = apptest::WaitUntil([&] { return !sheet.isVisible(); }, 5000);
      if (!closed) sheet.reject();
    });
    EXPECT_EQ(sheet.DoModal(settings), QDialog::Accepted) << way.name;
    EXPECT_TRUE(closed) << way.name;
    EXPECT_EQ(Value("Sound", "ErrorPass"), typed.toStdString()) << way.name;
    EXPECT_EQ(Value("Sound", "ErrorEnable"), "1") << way.name;
    EXPECT_EQ(Value("Sound", "EndPass"), "<none>") << way.name;
  }
}

TEST_F(SettingsSheetTest, TypedWaveNameWithMistakeAtOkBringsMessage558AndKeepsTheSheetOpen) {
  const EnvironmentSettings settings = SoundOnWithErrorWave();
  BoxLog log;
  bool openAfterMessage = false;
  QString shownAfterMessage;
  RunSheet(settings, [&](CCustomPropMain& sheet) {
    QComboBox* file = TypeIntoFileBox(sheet, QStringLiteral("abc.mp3"));
    apptest::AnswerNextBox(log, 0x00000400, &sheet);
    // Return with an invalid name shows the message but must not close the sheet.
    QTest::keyClick(file->lineEdit(), Qt::Key_Return);
    openAfterMessage = sheet.isVisible();
    shownAfterMessage = file->currentText();
    Button(&sheet, 1)->click();  // now OK stores the name shown again
  });
  ASSERT_EQ(log.texts.size(), 1);
  EXPECT_EQ(log.captions[0], QStringLiteral("falsh"));
  EXPECT_EQ(log.texts[0], AppString(kStrWaveNameMistake));
  EXPECT_TRUE(openAfterMessage);
  EXPECT_EQ(shownAfterMessage, QString::fromStdString(settings.errorPath));
  // Pressing OK afterwards stores the restored original path, with ERROR still enabled.
  EXPECT_EQ(Value("Sound", "ErrorPass"), settings.errorPath);
  EXPECT_EQ(Value("Sound", "ErrorEnable"), "1");
}

TEST_F(SettingsSheetTest, SoundPageEnablingAndMissingWavePathSavedAsNone) {
  dir_.Write(QStringLiteral("end.wav"), "RIFF");
  EnvironmentSettings settings;
  settings.errorPath = "/nowhere/gone.wav";
  settings.endPath = dir_.File(QStringLiteral("end.wav")).toStdString();
  settings.endEnable = 1;
  RunSheet(settings, [&](CCustomPropMain& sheet) {
    sheet.Tabs()->setCurrentIndex(1);
    CCustomPropSound& page = sheet.SoundPage();
    auto enabled = [&](const char* id) { return page.findChild<QWidget*>(QLatin1String(id))->isEnabled(); };
    // With sounds off, the event list and the file box are disabled until checkbox 1004 turns the
    // sounds on.
    EXPECT_FALSE(enabled("1049"));
    EXPECT_FALSE(enabled("1078"));
    page.findChild<QCheckBox*>(QStringLiteral("1004"))->click();
    EXPECT_TRUE(enabled("1049"));
    EXPECT_TRUE(enabled("1078"));
    // Choosing Beep for ERROR disables the file box and enables 1059.
    page.findChild<QRadioButton*>(QStringLiteral("1060"))->click();  // Beep for ERROR
    EXPECT_FALSE(enabled("1078"));
    EXPECT_TRUE(enabled("1059"));
    Button(&sheet, 1)->click();
  });
  EXPECT_EQ(Value("Sound", "Sound"), "1");
  EXPECT_EQ(Value("Sound", "ErrorType"), "1");
  EXPECT_EQ(Value("Sound", "ErrorEnable"), "1");
  EXPECT_EQ(Value("Sound", "ErrorPass"), "<none>");
  EXPECT_EQ(Value("Sound", "EndPass"), dir_.File(QStringLiteral("end.wav")).toStdString());
  EXPECT_EQ(Value("Sound", "EndEnable"), "1");
}

TEST_F(SettingsSheetTest, PlayStartsWhatTheFileBoxShowsAndStopStopsIt) {
  dir_.Write(QStringLiteral("typed.wav"), "RIFF");
  EnvironmentSettings settings;
  settings.soundOn = 1;
  RunSheet(settings, [&](CCustomPropMain& sheet) {
    sheet.Tabs()->setCurrentIndex(1);
    CCustomPropSound& page = sheet.SoundPage();
    // Not validated yet: Play takes the text as it stands.
    page.findChild<QComboBox*>(QStringLiteral("1078"))->setEditText(dir_.File(QStringLiteral("typed.wav")));
    // Play starts the text as the box shows it; Stop clears what SoundPlayer last started.
    Button(&page, 1046)->click();
    EXPECT_EQ(SoundPlayer::Instance().LastStarted(), dir_.File(QStringLiteral("typed.wav")).toStdString());
    Button(&page, 1047)->click();
    EXPECT_TRUE(SoundPlayer::Instance().LastStarted().empty());
    Button(&sheet, 2)->click();
  });
}

TEST_F(SettingsSheetTest, OpenChoosesTheWaveFileOfTheShownEvent) {
  dir_.Write(QStringLiteral("done.wav"), "RIFF");
  const FileDialogs saved = AppFileDialogs();
  FileDialogRequest asked;
  AppFileDialogs().openFile = [&](QWidget*, const FileDialogRequest& request) -> std::optional<QString> {
    asked = request;
    return dir_.File(QStringLiteral("done.wav"));
  };
  EnvironmentSettings settings;
  settings.soundOn = 1;
  RunSheet(settings, [&](CCustomPropMain& sheet) {
    sheet.Tabs()->setCurrentIndex(1);
    CCustomPropSound& page = sheet.SoundPage();
    auto* events = page.findChild<QComboBox*>(QStringLiteral("1049"));
    events->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // test emits it so that the page switches to END.
    emit events->activated(1);  // the user picks END
    // Open asks for a wave file and puts the chosen path into the box of the event shown.
    Button(&page, 1115)->click();
    EXPECT_EQ(page.findChild<QComboBox*>(QStringLiteral("1078"))->currentText(), dir_.File(QStringLiteral("done.wav")));
    Button(&sheet, 1)->click();
  });
  // Restores the shared dialog hooks, since this fixture does not do it in TearDown.
  AppFileDialogs() = saved;
  EXPECT_EQ(asked.initialName, QStringLiteral("*.wav"));
  EXPECT_EQ(asked.filter, QStringLiteral("Sound (*.wav)"));
  EXPECT_EQ(Value("Sound", "EndPass"), dir_.File(QStringLiteral("done.wav")).toStdString());
  EXPECT_EQ(Value("Sound", "EndEnable"), "1");
  EXPECT_EQ(Value("Sound", "ErrorPass"), "<none>");
  EXPECT_EQ(Value("Sound", "ErrorEnable"), "0");
}

TEST_F(SettingsSheetTest, WavePathsAreReadWholeUpToTheLimitAndRefusedBeyondIt) {
  // Three-byte characters, so that a cut at any byte count would split one.
  std::string whole = dir_.Path();
  while (whole.size() + 3 + 4 <= MaxPathBytes()) whole += "\xE6\x97\xA5";
  // The loop adds three bytes while the name with ".wav" still fits, so the final length is within
  // three bytes under the limit and no character is split.
  whole += ".wav";
  // Exactly one byte over the limit: MaxPathBytes() - 3 'a's plus ".wav".
  const std::string tooLong = std::string(MaxPathBytes() + 1 - 4, 'a') + ".wav";
  ASSERT_GT(whole.size(), 260u);
  ASSERT_TRUE(PathWithinLimit(whole));
  ASSERT_FALSE(PathWithinLimit(tooLong));
  platform::WriteProfileString(Ini(), "Sound", "ErrorPass", whole);
  platform::WriteProfileString(Ini(), "Sound", "EndPass", tooLong);
  const EnvironmentSettings read = ReadEnvironmentSettings(Ini());
  EXPECT_EQ(read.errorPath, whole);
  // A path over the limit becomes kNoWaveFile rather than a cut path.
  EXPECT_EQ(read.endPath, kNoWaveFile);
}

TEST(SheetLanguageTest, CaptionFollowsTheInterfaceLanguage) {
  // The language is global; the English setting is restored afterwards so later tests get English
  // captions.
  flash::SetLanguage(flash::Language::kJapanese);
  {
    CCustomPropMain sheet(nullptr, "/nonexistent/Customize.ini");
    EXPECT_EQ(sheet.windowTitle(), QString::fromUtf8("\xE7\x92\xB0\xE5\xA2\x83\xE8\xA8\xAD\xE5\xAE\x9A"));
  }
  flash::SetLanguage(flash::Language::kEnglish);
  CCustomPropMain sheet(nullptr, "/nonexistent/Customize.ini");
  EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Customize setting"));
}

}  // namespace

TEST_F(SettingsSheetTest, OkThatCannotWriteTheFileSaysSoAndStillCloses) {
  // A directory named Customize.ini makes the sheet's write fail.
  ASSERT_TRUE(QDir(QString::fromStdString(dir_.Path())).mkdir(QStringLiteral("Customize.ini")));
  CCustomPropMain sheet(nullptr, Ini());
  std::vector<std::string> reported;
  // The hook is called with the path of each file that could not be saved; here exactly once.
  sheet.onSettingsNotSaved = [&](const std::string& path) { reported.push_back(path); };
  apptest::WhenModal([&](QWidget*) { Button(&sheet, 1)->click(); });
  // The failed write still ends with the sheet accepted.
  EXPECT_EQ(sheet.DoModal(EnvironmentSettings{}), QDialog::Accepted);
  EXPECT_EQ(reported, std::vector<std::string>{Ini()});
}
