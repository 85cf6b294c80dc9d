/*
 * Builds and runs the main window. BuildControls lays out every control in dialog units and
 * records each one in controls_ by its id. Initialize then fills the window from the
 * recent-settings file, the chip definition file and the environment settings. Shown state passes
 * through UpdateData: false copies the model (area texts, file name, both indexes) into the
 * controls, and true reads the two list indexes back. A chip or clock change closes the port,
 * saves the recent settings and resets the download state, and updating_ keeps refills made by
 * code from starting that chain. closing_ and commandRunning_ decide whether a close or reject
 * really ends the window.
 */
#include "flash/app/flash_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QUrl>

#include <cstdio>
#include <fstream>
#include <memory>
#include <new>

#include "flash/app/app_strings.h"
#include "flash/app/dialog_units.h"
#include "flash/app/letter_mnemonics.h"
#include "flash/app/path_limit.h"
#include "flash/app/program_icon.h"
#include "flash/app/progress_dlg.h"
#include "flash/app/recent_settings.h"
#include "flash/app/version_text.h"
#include "flash/chipdef/chip_database.h"
#include "platform/paths.h"
#include "platform/settings_home.h"

namespace {

// The limit of a path buffer on the platform the program was written for; an executable
// path this long ends the program as it always did.
constexpr size_t kExecutablePathLimit = 260;

// Object names of the twelve flash-area labels, in row order; each row holds the start, end and
// size of one area.
const int kAreaIds[12] = {1005, 1006, 1007, 1009, 1016, 1017, 1022, 1023, 1024, 1025, 1026, 1028};

// Writes at least six upper-case hex digits, zero-padded, followed by H: 0x1FFF gives "001FFFH",
// and a value above 0xFFFFFF just gets more digits, which the 16-byte buffer holds.
QString AreaHex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%06XH", value);
  return QString::fromLatin1(text);
}

// The logo: a small picture drawn once.
QPixmap LogoPixmap(const QSize& size) {
  // Every coordinate is a fraction of the height h, so the bolt fills the left h-by-h square and
  // the text takes the rest. For a label 24 pixels high, the first point is (13.2, 2.88) and the
  // font is max(8, 8) = 8 pixels.
  QPixmap pixmap(size);
  pixmap.fill(QColor(0x1f, 0x3a, 0x5f));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0xf2, 0xc1, 0x2e), 2));
  const int h = size.height();
  const QPointF bolt[] = {{h * 0.55, h * 0.12}, {h * 0.30, h * 0.55}, {h * 0.50, h * 0.55},
                          {h * 0.40, h * 0.88}, {h * 0.72, h * 0.42}, {h * 0.52, h * 0.42}};
  painter.setBrush(QColor(0xf2, 0xc1, 0x2e));
  painter.drawPolygon(bolt, 6);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(std::max(8, h / 3));
  painter.setFont(font);
  painter.drawText(QRect(h, 0, size.width() - h, h), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("FLASH MCU"));
  return pixmap;
}

}  // namespace

// link_ is declared before model_, so it is built first; model_ needs this because it is a
// reference into the link's settings. The link also takes this window as its user interface.
CFlashDlg::CFlashDlg(const std::string& programDirectory, const std::string& executablePath,
                     platform::PortFactory& ports)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      executablePath_(executablePath),
      link_(ports, platform::RealClock(), *this),
      model_(link_.Settings()) {
  model_.programDirectory = programDirectory;
  setObjectName(QStringLiteral("102"));
  setWindowTitle(QStringLiteral("VELMORA FLASH MCU Programmer"));
  setWindowIcon(ProgramIcon());
  setAttribute(Qt::WA_AlwaysShowToolTips);
  openHelp = [](const QString& path) {
    // The desktop's viewer for the file; nothing is shown when none is available.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  };
  BuildControls();
}

// Destroys the link's progress window while this window, the link's user-interface side, still
// exists.
CFlashDlg::~CFlashDlg() { link_.Progress().Destroy(); }

// autoDefault is off, so no button becomes the default and Enter presses nothing. The button is
// recorded in controls_ so that Control(id), ApplyToolTips and ShowDownloadState can find it.
QPushButton* CFlashDlg::AddButton(int id, const QString& caption, int x, int y, int width,
                                  int height, QWidget* parent) {
  const DialogUnits du(font());
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::number(id));
  button->setAutoDefault(false);
  button->setGeometry(du.Rect(x, y, width, height));
  controls_[id] = button;
  return button;
}

void CFlashDlg::BuildControls() {
  const DialogUnits du(font());
  // All geometry here is in dialog units, which DialogUnits converts from the window's font, so
  // the layout scales with that font.
  setFixedSize(du.Size(355, 209));

  auto* chipLabel = new QLabel(QStringLiteral("&Target Microcontroller"), this);
  du.Place(chipLabel, 7, 7, 110, 8);
  chips_ = new QComboBox(this);
  chips_->setObjectName(QString::number(kIdChipList));
  du.Place(chips_, 7, 17, 110, 14);
  chipLabel->setBuddy(chips_);
  controls_[kIdChipList] = chips_;

  auto* clockLabel = new QLabel(QStringLiteral("Cr&ystal Frequency"), this);
  du.Place(clockLabel, 124, 7, 83, 8);
  clocks_ = new QComboBox(this);
  clocks_->setObjectName(QString::number(kIdClockList));
  du.Place(clocks_, 124, 17, 83, 14);
  clockLabel->setBuddy(clocks_);
  controls_[kIdClockList] = clocks_;

  auto* hexLabel = new QLabel(QStringLiteral("Hex File"), this);
  du.Place(hexLabel, 7, 37, 60, 8);
  hexFile_ = new QLineEdit(this);
  hexFile_->setObjectName(QString::number(kIdHexFile));
  hexFile_->setReadOnly(true);
  du.Place(hexFile_, 7, 47, 158, 13);
  controls_[kIdHexFile] = hexFile_;
  AddButton(kIdOpen, QStringLiteral("&Open"), 169, 46, 38, 14, this);

  auto* areaGroup = new QGroupBox(QStringLiteral("Flash area"), this);
  du.Place(areaGroup, 7, 65, 200, 75);
  const char* columns[3] = {"Start", "End", "Size"};
  for (int c = 0; c < 3; ++c) {
    auto* heading = new QLabel(QString::fromLatin1(columns[c]), this);
    heading->setAlignment(Qt::AlignCenter);
    du.Place(heading, 17 + c * 62, 76, 55, 8);
  }
  // i % 3 picks the column and i / 3 the row: label 7 sits in row index 2, column 1 (End), at x 79
  // and y 113 dialog units.
  for (int i = 0; i < 12; ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::number(kAreaIds[i]));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    du.Place(label, 17 + (i % 3) * 62, 87 + (i / 3) * 13, 55, 11);
    areaLabels_[static_cast<size_t>(i)] = label;
    controls_[kAreaIds[i]] = label;
  }

  auto* optionGroup = new QGroupBox(QStringLiteral("Option"), this);
  du.Place(optionGroup, 7, 144, 200, 28);
  AddButton(kIdSetEnvironment, QStringLiteral("&Set Environment"), 13, 154, 70, 14, this);
  AddButton(kIdCheckSum, QStringLiteral("Check SUM"), 88, 154, 55, 14, this);
  AddButton(kIdHelp, QStringLiteral("&Help"), 148, 154, 53, 14, this);

  auto* logo = new QLabel(this);
  logo->setObjectName(QString::number(kIdLogo));
  du.Place(logo, 7, 178, 120, 24);
  logo->setPixmap(LogoPixmap(logo->size()));
  controls_[kIdLogo] = logo;
  version_ = new QLabel(QStringLiteral("Version"), this);
  version_->setObjectName(QString::number(kIdVersion));
  du.Place(version_, 135, 186, 72, 8);
  controls_[kIdVersion] = version_;

  commandGroup_ = new QGroupBox(QStringLiteral("Command  to  COM1"), this);
  commandGroup_->setObjectName(QString::number(kIdCommandGroup));
  du.Place(commandGroup_, 215, 7, 133, 195);
  controls_[kIdCommandGroup] = commandGroup_;
  const struct {
    int id;
    const char* caption;
  } commands[] = {
      {kIdFullOperation, "&Full Operation(D+E+B+P)"},
      {kIdDownload, "&Download"},
      {kIdErase, "&Erase"},
      {kIdBlankCheck, "&Blank Check"},
      {kIdProgram, "&Program && Verify"},
      {kIdReadCompare, "&Read && Compare"},
      {kIdCopy, "&Copy"},
  };
  // The seven buttons are 26 units apart from y 20. The last one, Copy, starts at 176 and ends at
  // 194, inside the group that ends at 202.
  int y = 20;
  for (const auto& command : commands) {
    AddButton(command.id, QString::fromLatin1(command.caption), 225, y, 113, 18, this);
    y += 26;
  }
  // Copy gets the event filter for its right-click format switch, and the two lists get it for
  // their keyboard handling; see eventFilter.
  copyButton_ = static_cast<QPushButton*>(controls_[kIdCopy]);
  copyButton_->installEventFilter(this);
  chips_->installEventFilter(this);
  clocks_->installEventFilter(this);

  // updating_ is set while code refills or reselects a list. Only a user's change therefore runs
  // the handlers that close the port and reset the download state.
  connect(chips_, &QComboBox::currentIndexChanged, this, [this] {
    if (!updating_) OnChipChanged();
  });
  connect(clocks_, &QComboBox::currentIndexChanged, this, [this] {
    if (!updating_) OnClockChanged();
  });
  for (int id : {kIdFullOperation, kIdDownload, kIdErase, kIdBlankCheck, kIdProgram,
                 kIdReadCompare, kIdCopy}) {
    connect(static_cast<QPushButton*>(controls_[id]), &QPushButton::clicked, this,
            [this, id] { OnCommand(id); });
  }
  connect(static_cast<QPushButton*>(controls_[kIdOpen]), &QPushButton::clicked, this,
          [this] { OnOpen(); });
  connect(static_cast<QPushButton*>(controls_[kIdHelp]), &QPushButton::clicked, this,
          [this] { OnHelp(); });
  connect(static_cast<QPushButton*>(controls_[kIdSetEnvironment]), &QPushButton::clicked,
          this, [this] { OnSetEnvironment(); });
  connect(static_cast<QPushButton*>(controls_[kIdCheckSum]), &QPushButton::clicked, this,
          [this] { OnCheckSum(); });

  InstallLetterMnemonics(this);
  // The window manager's own menu cannot take items: Alt+Space opens ours, with About.
  auto* systemMenu = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
  connect(systemMenu, &QShortcut::activated, this, [this] { ShowSystemMenu(mapToGlobal(QPoint(0, 0))); });
}

// Returns null for an id that was never registered. Callers here dereference the result, so they
// pass only ids that BuildControls registered.
QWidget* CFlashDlg::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

StartupResult CFlashDlg::Initialize() {
  // Each failure shows a critical box with no parent and hands its result back, so Initialize
  // returns straight after it.
  auto fail = [](StartupResult result, const char* text) {
    QMessageBox::critical(nullptr, QStringLiteral("flash"), QString::fromLatin1(text));
    return result;
  };
  // System-menu item, icon, version.
  versionText_ = ProgramVersionText();
  // On a read error the label keeps its "Version" placeholder.
  if (versionText_ != kVersionReadError) version_->setText(QString::fromStdString(versionText_));

  // Program directory.
  if (executablePath_.size() >= kExecutablePathLimit) return fail(StartupResult::kPathTooLong, "PATH TOO LONG error");
  // Makes the directory end in '/' as the constructor expects; an empty directory becomes "/".
  if (model_.programDirectory.empty() || model_.programDirectory.back() != '/') model_.programDirectory += '/';

  // Settings stay beside the program when the user may write there (an unpacked copy);
  // a system install keeps them in the user's config directory.
  model_.settingsDirectory = platform::ChooseSettingsDirectory(model_.programDirectory, {"DATAFILE.TXT", "Customize.ini", "TIMETEST.TXT", "CRCTEST.TXT"});
  // Must be set before LoadRecentSettings, which reads this file.
  dataFilePath_ = platform::FindFileNoCase(model_.settingsDirectory, "DATAFILE.TXT");
  LoadRecentSettings();

  // The chip list.
  model_.chipDefPath = platform::FindFileNoCase(model_.programDirectory, "CHIPDEF.INI");
  // The file is opened at its end so that tellg gives its size; a missing or unreadable file fails
  // as REGIST FAILED.
  std::ifstream chipDef(model_.chipDefPath, std::ios::binary | std::ios::ate);
  if (!chipDef) return fail(StartupResult::kRegistFailed, "REGIST FAILED!");
  const auto size = static_cast<size_t>(chipDef.tellg());
  chipDef.close();
  // The section list is read into a buffer of the file's size; a file too large for memory
  // ends the program with its own message.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size + 1]);
  // The allocation only tests that size + 1 bytes can be had. It is freed at once, and ListChips
  // is given just the path.
  if (!buffer) return fail(StartupResult::kMemoryNotEnough, "MEMORY NOT ENOUGH error");
  buffer.reset();
  const std::vector<std::string> chips = flash::ListChips(model_.chipDefPath);
  // The list is filled under updating_ so that adding the first item does not run OnChipChanged.
  updating_ = true;
  chips_->clear();
  for (const std::string& name : chips) chips_->addItem(QString::fromStdString(name));
  updating_ = false;
  // An empty section list fails even though the file opened.
  if (chips.empty()) return fail(StartupResult::kRegistFailed, "REGIST FAILED!");

  // A saved chip index outside the new list falls back to the first chip, for example 5 when only
  // 3 chips remain, or -1.
  if (chipIndex_ < 0 || chipIndex_ >= static_cast<int>(chips.size())) chipIndex_ = 0;
  // ShowChipAreas needs the filled chip list and chipIndex_, and it refills the clock list that
  // the clock index is clamped to.
  ShowChipAreas();
  ResetDownloadState();
  UpdateData(false);
  setAcceptDrops(true);
  // The environment file is looked up in the same settings directory as the data file.
  settingsPath_ = platform::FindFileNoCase(model_.settingsDirectory, "Customize.ini");
  ReadEnvironment();
  // Centres the window on the primary screen's free area; with no screen it stays where it was
  // placed.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  ApplyToolTips();
  // Copy starts in S-format, and a right click on Copy switches it.
  model_.copyFormat = &flash::kSFormatReadOut;
  return StartupResult::kReady;
}

void CFlashDlg::LoadRecentSettings() {
  // Qualified with :: to call the free function; the unqualified name would find this member.
  const RecentSettings recent = ::LoadRecentSettings(dataFilePath_);
  chipIndex_ = recent.chipIndex;
  model_.clockIndex = recent.clockIndex;
  model_.hexFilePath = recent.hexFilePath;
  hexFileName_ = QString::fromStdString(platform::BaseName(model_.hexFilePath));
}

void CFlashDlg::SaveRecentSettings() {
  // A list with no selection reports -1, which is stored as 0.
  if (chipIndex_ < 0) chipIndex_ = 0;
  if (model_.clockIndex < 0) model_.clockIndex = 0;
  // A failed write is reported once per run by NoticeSettingsNotSaved, and the window carries on
  // with its current values.
  if (!::SaveRecentSettings(dataFilePath_, RecentSettings{chipIndex_, model_.clockIndex, model_.hexFilePath})) {
    NoticeSettingsNotSaved(dataFilePath_);
  }
  // Tooltips are refreshed because the Hex File tip shows the current path.
  ApplyToolTips();
}

void CFlashDlg::NoticeSettingsNotSaved(const std::string& path) {
  // settingsNoticeShown_ limits the warning to the first failing write, whatever file that was.
  if (settingsNoticeShown_) return;
  settingsNoticeShown_ = true;
  std::string reason = platform::WhyNotWritable(path);
  // When WhyNotWritable gives no reason, a generic one is shown instead.
  if (reason.empty()) reason = "write failed";
  const QString text = AppString(kStrSettingsNotSaved)
                           .arg(QString::fromStdString(path), QString::fromStdString(reason));
  QMessageBox::warning(this, QStringLiteral("flash"), text);
}

void CFlashDlg::ShowChipAreas() {
  // itemText gives an empty string for an index outside the list, so the name can be empty.
  const std::string name = chips_->itemText(chipIndex_).toStdString();
  flash::ChipRecord record;
  // An unknown chip leaves a default ChipRecord{}, with its areaCount and clockLabels; the name is
  // set either way.
  if (flash::LoadChipRecord(model_.chipDefPath, name, record)) model_.chip = record;
  else model_.chip = flash::ChipRecord{};
  model_.chip.chipName = name;
  for (QString& text : areaTexts_) text.clear();
  for (int row = 0; row < 4; ++row) {
    // Row 1 is always filled; later rows only when the chip has that many areas.
    if (row > 0 && model_.chip.areaCount <= row) break;
    const flash::FlashArea& area = model_.chip.areas[static_cast<size_t>(row)];
    // Size is inclusive: start 0 and end 0xFFFF show 010000H.
    areaTexts_[static_cast<size_t>(row * 3)] = AreaHex(area.start);
    areaTexts_[static_cast<size_t>(row * 3 + 1)] = AreaHex(area.end);
    areaTexts_[static_cast<size_t>(row * 3 + 2)] = AreaHex(area.end - area.start + 1);
  }
  // The list is refilled under updating_ so that the clear and the first insert do not run
  // OnClockChanged.
  updating_ = true;
  clocks_->clear();
  for (const std::string& label : model_.chip.clockLabels) clocks_->addItem(QString::fromStdString(label));
  updating_ = false;
  const int entries = clocks_->count();
  // The saved clock index is clamped to the new list: 7 with five entries becomes 4, and with no
  // entries -1 becomes 0.
  if (model_.clockIndex > entries - 1) model_.clockIndex = entries - 1;
  if (model_.clockIndex < 0) model_.clockIndex = 0;
  UpdateData(false);
}

void CFlashDlg::ReadEnvironment() {
  // A missing settings file gives the defaults, so this step never fails.
  env_ = ReadEnvironmentSettings(settingsPath_);
  ApplyEnvironmentToModel();
  // portNumber counts from 0, so 0 shows as COM1 and 255 as COM256.
  commandGroup_->setTitle(QStringLiteral("Command  to  COM%1").arg(env_.portNumber + 1));
  ApplyToolTips();
}

void CFlashDlg::ApplyEnvironmentToModel() {
  // The port name uses the same one-based number as the group title.
  model_.portName = platform::ComPortName(env_.portNumber + 1);
  flash::SoundSettings& sound = model_.sound;
  sound.sound = env_.soundOn;
  sound.errorEnable = env_.errorEnable;
  sound.errorType = env_.errorType;
  sound.errorPath = env_.errorPath;
  sound.endEnable = env_.endEnable;
  sound.endType = env_.endType;
  sound.endPath = env_.endPath;
}

void CFlashDlg::ResetDownloadState() { link_.ResetDownloadState(); }

void CFlashDlg::ShowDownloadState(bool downloaded) {
  // Download and Full Operation stay enabled in every state; the other five commands need a
  // download first.
  Control(kIdDownload)->setEnabled(true);
  Control(kIdFullOperation)->setEnabled(true);
  for (int id : {kIdErase, kIdBlankCheck, kIdProgram, kIdReadCompare, kIdCopy}) {
    Control(id)->setEnabled(downloaded);
  }
  UpdateData(false);
  update();
}

void CFlashDlg::UpdateData(bool saveAndValidate) {
  // true reads only the two list indexes into the model and leaves the display alone. false pushes
  // area texts, the file name and both indexes to the controls, with updating_ set so that
  // reselecting does not fire the change handlers.
  if (saveAndValidate) {
    chipIndex_ = chips_->currentIndex();
    model_.clockIndex = clocks_->currentIndex();
    return;
  }
  for (size_t i = 0; i < areaLabels_.size(); ++i) areaLabels_[i]->setText(areaTexts_[i]);
  hexFile_->setText(hexFileName_);
  updating_ = true;
  chips_->setCurrentIndex(chipIndex_);
  clocks_->setCurrentIndex(model_.clockIndex);
  updating_ = false;
}

void CFlashDlg::ApplyToolTips() {
  // Pairs of control id and string id. Every control listed must exist in controls_, since
  // Control's result is dereferenced.
  static const std::pair<int, int> kTips[] = {
      {kIdChipList, kStrTipChip},          {kIdClockList, kStrTipRate},
      {kIdFullOperation, kStrTipFullOperation}, {kIdReadCompare, kStrTipReadCompare},
      {kIdCopy, kStrTipCopy},              {kIdSetEnvironment, kStrTipSetEnvironment},
      {kIdOpen, kStrTipOpen},              {kIdDownload, kStrTipDownload},
      {kIdErase, kStrTipErase},            {kIdBlankCheck, kStrTipBlankCheck},
      {kIdProgram, kStrTipProgram},
  };
  const bool on = env_.toolTipsOn != 0;
  // When tooltips are off, each tip is set to an empty string, which removes it.
  for (const auto& [id, text] : kTips) Control(id)->setToolTip(on ? AppString(text) : QString());
  // The Hex File field's tip is the full path of the file.
  hexFile_->setToolTip(on ? QString::fromStdString(model_.hexFilePath) : QString());
}

void CFlashDlg::OnChipChanged() {
  // The order matters: the new indexes are read from the lists and saved before ShowChipAreas
  // refills the clock list and clamps its index, and the download state is reset last.
  link_.Port().Close();
  UpdateData(true);
  SaveRecentSettings();
  ShowChipAreas();
  ResetDownloadState();
}

void CFlashDlg::OnClockChanged() {
  // Unlike a chip change, this leaves the areas and the clock list as they are; only the selection
  // is saved and the download state reset.
  UpdateData(true);
  link_.Port().Close();
  SaveRecentSettings();
  ResetDownloadState();
}

void CFlashDlg::OnDropFiles(const QStringList& paths) {
  // Only the first path counts. Empty or over-long paths, missing files and directories are
  // ignored without a message.
  if (paths.isEmpty()) return;
  const QString path = paths.constFirst();
  if (path.isEmpty() || !PathWithinLimit(path.toStdString())) return;
  const QFileInfo info(path);
  if (!info.exists() || info.isDir()) return;
  model_.hexFilePath = path.toStdString();
  hexFileName_ = QString::fromStdString(platform::BaseName(model_.hexFilePath));
  SaveRecentSettings();
  UpdateData(false);
}

void CFlashDlg::ToggleCopyFormat() {
  // Alternates between the two read-out formats; any value other than S-format switches to Intel
  // hex.
  model_.copyFormat = model_.copyFormat == &flash::kSFormatReadOut ? &flash::kIntelHexReadOut : &flash::kSFormatReadOut;
  copyButton_->setText(QString::fromLatin1(model_.copyFormat->copyCaption));
}

bool CFlashDlg::eventFilter(QObject* watched, QEvent* event) {
  // A right press on the Copy button, enabled or not, switches the copy format; the press
  // then goes on as usual.
  if (watched == copyButton_ &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    ToggleCopyFormat();
  }
  // Extended keyboard interface of both drop-down lists: Down opens the list instead of
  // changing the selection (each change resets the download state), and F4 does nothing.
  if ((watched == chips_ || watched == clocks_) && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning true swallows the key, so the combo box never sees it.
    if (key->key() == Qt::Key_F4) return true;
    if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
      static_cast<QComboBox*>(watched)->showPopup();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CFlashDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();  // Enter and Escape never close the main window
      return;
    default:
      // Other keys, including letter mnemonics, go to QDialog.
      QDialog::keyPressEvent(event);
  }
}

void CFlashDlg::closeEvent(QCloseEvent* event) {
  // A command owns its progress window and boxes until it ends, so a close request never
  // ends the window under it: it cancels the command where the progress window offers
  // Cancel and is otherwise ignored. It is not kept for later either; the user closes the
  // window again once the command has ended and its messages have been read.
  if (commandRunning_) {
    // ignore keeps the window open; Cancel is pressed only when a progress window exists and
    // offers it.
    event->ignore();
    if (progress_) progress_->PressCancelIfOffered();
    return;
  }
  // closing_ lets through the reject that QDialog::closeEvent issues; see reject.
  closing_ = true;
  link_.Progress().Destroy();
  QDialog::closeEvent(event);
}

void CFlashDlg::reject() {
  // Any reject that does not come from a close is dropped, so only closing the window ends it.
  if (closing_) QDialog::reject();
}
