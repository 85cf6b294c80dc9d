// The reporter (banner, prefix, detail, icons, message 537, download state, sounds) and
// the timing log.
#include <gtest/gtest.h>

#include "tests/link/link_fixture.h"

namespace flash::testing {
namespace {

TEST_F(LinkTest, ReportInMessageBoxes) {
  // The report fields are number, severity, sound, detail and prefix. A notice shows neither the
  // banner nor the prefix: "PREFIX" appears in no box.
  link.Reports().Report({301, kNotice, kCompletionSound, {}, "PREFIX"});  // a notice has no banner
  link.Reports().Report({203, kFatal, kErrorSound});
  link.Reports().Report({212, kError, kErrorSound, "DETAIL"});
  // Each box string is title, icon, owner and text. The fatal report 203 alone adds the second box
  // with its follow-up text.
  EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{
                            "Flash Memory Writer|information|main|It Erased a flash",
                            "Flash Memory Writer|exclamation|main|ERROR !!    \r\n No.003 timeout error",
                            "Flash Memory Writer|exclamation|main|Since the unrecoverable error occurred,\r\n please "
                            "redo from download operation.",
                            "Flash Memory Writer|exclamation|main|ERROR !!    \r\n No.011 Communication error\r\nDETAIL",
                        }));
  // Only the fatal report resets the download state and moves the focus, so each happens once.
  EXPECT_EQ(ui.Count("state not downloaded"), 1);
  EXPECT_EQ(ui.Count("focus chip list"), 1);
}

TEST_F(LinkTest, ResetDownloadStateAloneLeavesTheFocusAlone) {
  // What a chip or crystal-frequency change does: only the buttons and the flag change.
  link.ResetDownloadState();
  EXPECT_EQ(ui.log, (std::vector<std::string>{"state not downloaded"}));
  EXPECT_FALSE(link.Downloaded());
}

TEST_F(LinkTest, FatalReportInTheProgressWindowNeedsTwoPresses) {
  ASSERT_TRUE(link.Progress().Create("Erase"));
  ASSERT_TRUE(link.Port().Open("COM1", 9600).ok());
  // Severity kFatal3 shows the prefix between the banner and the message. It waits for OK once for
  // the error and once for the follow-up text, and closes the open port.
  link.Reports().Report({218, kFatal3, kErrorSound, {}, "MCU : 05H"});
  const std::vector<std::string> expected = {
      "title Erase",
      "form 13",
      "icon error",
      "info ERROR !!    MCU : 05H\r\n No.016 COM port read error",
      "wait Ok",
      "info Since the unrecoverable error occurred,\r\n please redo from download operation.",
      "wait Ok",
      "state not downloaded",
      "focus chip list",
  };
  // log[0] records the creation of the progress window and is skipped.
  std::vector<std::string> seen(ui.log.begin() + 1, ui.log.end());  // after "create progress"
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(link.Port().IsOpen());
}

TEST_F(LinkTest, IconsBySeverityInTheProgressWindow) {
  ASSERT_TRUE(link.Progress().Create("x"));
  const std::pair<Severity, const char*> cases[] = {
      {kNotice, "icon information"}, {kError, "icon exclamation"}, {kFatal, "icon error"}, {kFatal3, "icon error"}};
  for (const auto& [severity, icon] : cases) {
    ui.log.clear();
    // Only the severity changes between cases; the message number is the same.
    link.Reports().Report({212, severity, kNoSound});
    EXPECT_TRUE(ui.Saw(icon));
  }
}

TEST_F(LinkTest, NoticeNeverCarriesTheBannerButClearsThePrefix) {
  link.Reports().Report({302, kNotice, kNoSound, {}, "MCU : 05H"});
  // This error shows no "MCU : 05H", so the notice's prefix did not carry over to the next report.
  link.Reports().Report({201, kError, kNoSound});
  EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Flash Memory Writer|information|main|A flash is Erased ",
                                                   "Flash Memory Writer|exclamation|main|ERROR !!    \r\n No.001 Download error"}));
}

TEST_F(LinkTest, JapaneseTableUsesTheSameNumbers) {
  SetLanguage(Language::kJapanese);
  // English is restored before the expectation, so a failing check does not leave the Japanese
  // table selected.
  link.Reports().Report({306, kNotice, kNoSound});
  SetLanguage(Language::kEnglish);
  EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Flash Memory Writer|information|main|Full Operation OK!"}));
}

TEST_F(LinkTest, EventSounds) {
  struct Case {
    SoundSettings settings;
    SoundCategory category;
    const char* expected;  // nullptr: silence
  };
  const Case cases[] = {
      {{0, 1, 1, "e.wav", 1, 1, "d.wav"}, kErrorSound, nullptr},  // master switch off
      {{1, 1, 1, "e.wav", 1, 0, "d.wav"}, kErrorSound, "beep"},
      {{1, 1, 0, "e.wav", 1, 0, "d.wav"}, kErrorSound, "wave e.wav"},
      {{1, 1, 0, "e.wav", 1, 0, "d.wav"}, kCompletionSound, "wave d.wav"},
      {{1, 1, 0, "e.wav", 0, 0, "d.wav"}, kCompletionSound, nullptr},  // event off
      {{1, 1, 0, "e.wav", 1, 0, "d.wav"}, static_cast<SoundCategory>(3), nullptr},                 // no such category
  };
  for (const Case& c : cases) {
    ui.log.clear();
    link.Settings().sound = c.settings;
    // A category value outside the known ones plays nothing.
    link.Reports().PlayEventSound(c.category);
    if (c.expected) {
      EXPECT_EQ(ui.log, std::vector<std::string>{c.expected});
    } else {
      EXPECT_TRUE(ui.log.empty());
    }
  }
}

TEST_F(LinkTest, TimingLogOnlyWhenItsFileExists) {
  // The section name is the calendar date as yyyymmdd joined to the chip name.
  clock.SetCalendar({2026, 12, 8, 2, 10, 0, 0, 500});
  link.Logs().MarkCommandStart();
  clock.Advance(1005);
  link.Logs().WriteTimingEntry(kTimingRead);
  // Without an existing TIMETEST.TXT, WriteTimingEntry creates no file.
  EXPECT_FALSE(platform::FileExists(dir.File("TIMETEST.TXT")));

  WriteFile(dir.File("TIMETEST.TXT"), "");
  link.Logs().WriteTimingEntry(kTimingRead);
  EXPECT_EQ(ReadFile(dir.File("TIMETEST.TXT")).find("[20261208 - TESTCHIP]"), 0u);
  // The 1005 ms since MarkCommandStart is written as seconds with three decimals.
  EXPECT_EQ(platform::GetProfileString(dir.File("TIMETEST.TXT"), "20261208 - TESTCHIP", "READ", ""), "1.005");
  // A later entry of the same key replaces the value; the borrow of the milliseconds.
  clock.SetCalendar({2026, 12, 8, 2, 10, 0, 59, 900});
  link.Logs().MarkCommandStart();
  clock.Advance(2200);
  link.Logs().WriteTimingEntry(kTimingRead);
  EXPECT_EQ(platform::GetProfileString(dir.File("TIMETEST.TXT"), "20261208 - TESTCHIP", "READ", ""), "2.200");
}

TEST_F(LinkTest, SuccessfulCommandsWriteTheirTimingKeys) {
  // The empty file switches the log on for all three commands.
  WriteFile(dir.File("TIMETEST.TXT"), "");
  link.RunDownload();
  link.RunErase();
  link.RunBlankCheck();
  const std::string text = ReadFile(dir.File("TIMETEST.TXT"));
  // Each successful command writes its own key. ERACE is the key name as the link writes it.
  for (const char* key : {"DOWNLOAD=", "ERACE=", "BLANK="}) EXPECT_NE(text.find(key), std::string::npos) << key;
}

}  // namespace
}  // namespace flash::testing
