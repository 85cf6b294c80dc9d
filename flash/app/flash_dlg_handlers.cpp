// The main window's handlers that open other windows, the command buttons, and the main
// window's side of the target link.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <utility>

#include "flash/app/about_dlg.h"
#include "flash/app/app_strings.h"
#include "flash/app/check_sum_dlg.h"
#include "flash/app/custom_prop.h"
#include "flash/app/file_dialogs.h"
#include "flash/app/flash_dlg.h"
#include "flash/app/path_limit.h"
#include "flash/app/progress_dlg.h"
#include "flash/app/same_file.h"
#include "flash/app/sound_player.h"
#include "flash/hexfile/hex_file_loader.h"
#include "flash/output/read_out_writer.h"

namespace {

// Pairs of a shown description and its patterns, separated by bars and closed by a double bar;
// OnOpen turns it into a Qt filter with QtFilterFromBarList before the dialog sees it.
constexpr const char* kHexFilter =
    "S format files (*.mhx;*.cnv;*.ahx)|*.mhx;*.cnv;*.ahx|Intel Hex files "
    "(*.ihx;*.ehx;*.hex)|*.ihx;*.ehx;*.hex|all files (*.*)|*.*||";

// Copy refuses to write its read-out over the Hex File it would destroy.
constexpr const char* kCopyOverHexFileText = "ERROR : CANNOT OVERWRITE THE HEX FILE";

// The help documents, in the order they are looked for.
constexpr const char* kCompiledHelp = "flash_html.chm";
constexpr const char* kHtmlHelp = "flash_html.html";

// Maps the link's message icon to the matching QMessageBox icon; kNone, and any value outside the
// enum, shows no icon.
QMessageBox::Icon BoxIcon(flash::MessageIcon icon) {
  switch (icon) {
    case flash::MessageIcon::kInformation: return QMessageBox::Information;
    case flash::MessageIcon::kExclamation: return QMessageBox::Warning;
    case flash::MessageIcon::kError: return QMessageBox::Critical;
    case flash::MessageIcon::kQuestion: return QMessageBox::Question;
    case flash::MessageIcon::kNone:
    default: return QMessageBox::NoIcon;
  }
}

// Removes every carriage return, so a text with "\r\n" line ends shows one break per line in the
// box instead of two.
QString BoxText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.remove(QLatin1Char('\r'));
  return shown;
}

}  // namespace

// UpdateData(true) first copies the window's fields into model_, so the starting directory comes
// from the Hex File path as it is now. Recent settings are saved whether or not a file was chosen.
void CFlashDlg::OnOpen() {
  UpdateData(true);
  if (!model_.hexFilePath.empty()) {
    const QString dir = QFileInfo(QString::fromStdString(model_.hexFilePath)).absolutePath();
    // Only a directory that still exists becomes current; otherwise the dialog opens in whatever
    // directory is current.
    if (QFileInfo(dir).isDir()) QDir::setCurrent(dir);
  }
  FileDialogRequest request;
  request.filter = QtFilterFromBarList(QString::fromLatin1(kHexFilter));
  request.directory = QDir::currentPath();
  const std::optional<QString> chosen = AppFileDialogs().openFile(this, request);
  // A path over the limit is refused, as a drop and DATAFILE.TXT refuse it.
  if (chosen && PathWithinLimit(QFileInfo(*chosen).absoluteFilePath().toStdString())) {
    // The model keeps the absolute path, while only the bare file name is shown; UpdateData(false)
    // pushes both to the controls.
    model_.hexFilePath = QFileInfo(*chosen).absoluteFilePath().toStdString();
    hexFileName_ = QFileInfo(*chosen).fileName();
    UpdateData(false);
  }
  // Runs after a cancelled dialog too, so the current directory is always back at the program
  // directory when OnOpen returns.
  QDir::setCurrent(QString::fromStdString(model_.programDirectory));
  SaveRecentSettings();
}

void CFlashDlg::OnHelp() {
  // Looked up relative to the current directory, which the program keeps at its own
  // directory after every Open and at every download; our HTML help stands in for the
  // compiled one, and the program directory is the last place looked at.
  QString path;
  // The first candidate that is an existing file wins, in the order written here.
  for (const QString& candidate :
       {QDir::current().filePath(QString::fromLatin1(kCompiledHelp)),
        QDir::current().filePath(QString::fromLatin1(kHtmlHelp)),
        QDir(QString::fromStdString(model_.programDirectory)).filePath(QString::fromLatin1(kHtmlHelp))}) {
    if (QFileInfo(candidate).isFile()) {
      path = candidate;
      break;
    }
  }
  // Nothing opens when no candidate exists or when openHelp holds no target.
  if (!path.isEmpty() && openHelp) openHelp(QFileInfo(path).absoluteFilePath());
}

// The inner block destroys the sheet before ReadEnvironment reads the environment back into the
// window.
void CFlashDlg::OnSetEnvironment() {
  {
    CCustomPropMain sheet(this, settingsPath_);
    // A settings file the sheet cannot write is reported through the main window's notice.
    sheet.onSettingsNotSaved = [this](const std::string& path) { NoticeSettingsNotSaved(path); };
    sheet.DoModal(env_);
  }
  ReadEnvironment();
}

void CFlashDlg::OnCheckSum() {
  // The dialog calls this with the fill byte it chose; each call reloads model_'s current Hex File
  // into the link's image over the selected chip's areas.
  CCheckSumDlg dialog(this, [this](uint8_t fill) {
    return static_cast<uint32_t>(flash::ComputeImageChecksum(
        model_.hexFilePath, flash::AreasOf(model_.chip), link_.Image(), fill));
  });
  dialog.exec();
}

void CFlashDlg::OnAbout() {
  CAboutDlg about(this, versionText_);
  about.exec();
}

// A right click on the dialog's background, a label or a group box opens the window menu; any
// other child is left to handle it.
void CFlashDlg::contextMenuEvent(QContextMenuEvent* event) {
  QWidget* under = childAt(event->pos());
  if (under != nullptr && qobject_cast<QLabel*>(under) == nullptr && qobject_cast<QGroupBox*>(under) == nullptr) {
    event->ignore();  // buttons and lists keep their own right click
    return;
  }
  ShowSystemMenu(event->globalPos());
}

// Minimize and Close are always offered; About is added, after a separator, only when its string
// resource is not empty.
void CFlashDlg::ShowSystemMenu(const QPoint& at) {
  QMenu menu(this);
  menu.addAction(QStringLiteral("Mi&nimize"), this, [this] { showMinimized(); });
  menu.addAction(QStringLiteral("&Close\tAlt+F4"), this, [this] { close(); });
  const QString about = AppString(kStrAboutMenuItem);
  if (!about.isEmpty()) {
    menu.addSeparator();
    menu.addAction(about, this, [this] { OnAbout(); });
  }
  menu.exec(at);
}

void CFlashDlg::OnCommand(int id) {
  // std::exchange sets the flag and keeps its old value. A command started from events pumped
  // during another command therefore restores true, not false, when it ends first.
  const bool wasRunning = std::exchange(commandRunning_, true);
  RunCommand(id);
  commandRunning_ = wasRunning;
}

void CFlashDlg::RunCommand(int id) {
  // Only Program and Read/Compare take the window's fields into model_ before running.
  if (id == kIdProgram || id == kIdReadCompare) UpdateData(true);
  switch (id) {
    case kIdDownload:
      // Download and Full Operation run with the program directory as the current directory, as
      // OnHelp's lookup expects.
      QDir::setCurrent(QString::fromStdString(model_.programDirectory));
      link_.RunDownload();
      break;
    case kIdFullOperation:
      QDir::setCurrent(QString::fromStdString(model_.programDirectory));
      link_.RunFullOperation();
      break;
    case kIdErase: link_.RunErase(); break;
    case kIdBlankCheck: link_.RunBlankCheck(); break;
    case kIdProgram: link_.RunProgramAndVerify(); break;
    case kIdReadCompare: link_.RunReadAndCompare(); break;
    case kIdCopy: link_.RunCopy(); break;
    default: break;
  }
}

void CFlashDlg::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag that carries URLs is accepted here; dropEvent keeps only the local files.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// URLs that are not local files are dropped silently. OnDropFiles is called even when none remain,
// with an empty list.
void CFlashDlg::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  OnDropFiles(paths);
  event->acceptProposedAction();
}

// ---- flash::UserInterface ---------------------------------------------------------------

std::unique_ptr<flash::ProgressWindow> CFlashDlg::CreateProgressWindow() {
  // On failure no progress window is recorded and the caller gets null. On success the caller owns
  // the window, and progress_ only refers to it for MessageOwner.
  auto window = std::make_unique<CProgressDlg>(this);
  if (!window->Create()) return nullptr;
  progress_ = window.get();
  return window;
}

QWidget* CFlashDlg::MessageOwner(flash::BoxOwner owner) {
  // Boxes go to the progress window only while progress_ still points at one; otherwise they
  // belong to the main window.
  if (owner == flash::BoxOwner::kProgressWindow && progress_) return progress_.data();
  return this;
}

void CFlashDlg::ShowMessageBox(const std::string& text, const std::string& caption,
                               flash::MessageIcon icon, flash::BoxOwner owner) {
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), BoxText(text), QMessageBox::Ok,
                  MessageOwner(owner));
  box.exec();
}

// Only Ok answers true; Cancel, or Escape on the box, answers false.
bool CFlashDlg::AskResetTarget(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Information, QString::fromStdString(caption), BoxText(text),
                  QMessageBox::Ok | QMessageBox::Cancel, MessageOwner(flash::BoxOwner::kProgressWindow));
  return box.exec() == QMessageBox::Ok;
}

// Only Yes answers true; No, or Escape, answers false.
bool CFlashDlg::AskCrcRetry(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), BoxText(text),
                  QMessageBox::Yes | QMessageBox::No, MessageOwner(flash::BoxOwner::kProgressWindow));
  return box.exec() == QMessageBox::Yes;
}

// Returns nothing when the dialog is cancelled or when the chosen file is the Hex File itself.
std::optional<std::string> CFlashDlg::AskSaveFileName(const flash::SaveFileRequest& request) {
  FileDialogRequest dialog;
  dialog.filter = QtFilterFromBarList(QString::fromStdString(request.filter));
  dialog.defaultExtension = QString::fromStdString(request.defaultExtension);
  // The dialog starts in the Hex File's directory with no name preset, so that Enter alone
  // never picks the Hex File.
  dialog.directory = DirectoryToStartIn(QString::fromStdString(request.initialDirectory));
  const std::optional<QString> chosen = AppFileDialogs().saveFile(MessageOwner(flash::BoxOwner::kProgressWindow), dialog);
  if (!chosen) return std::nullopt;
  // IsSameFile compares the files, not the strings, so another spelling of the Hex File's path is
  // caught too; a name that does not exist yet never matches.
  if (IsSameFile(chosen->toStdString(), model_.hexFilePath)) {
    // Nothing is read and nothing written, as after a cancelled dialog.
    ShowMessageBox(kCopyOverHexFileText, flash::kReadOutCaption, flash::MessageIcon::kExclamation,
                   flash::BoxOwner::kMainWindow);
    return std::nullopt;
  }
  return chosen->toStdString();
}

void CFlashDlg::Beep() { SoundPlayer::Instance().Beep(); }

void CFlashDlg::PlayWaveFile(const std::string& path) { SoundPlayer::Instance().PlayWaveFile(path); }

void CFlashDlg::FocusChipList() { chips_->setFocus(Qt::OtherFocusReason); }

// Pending events are processed whether or not a progress window exists, since PumpMessages needs
// no instance.
void CFlashDlg::PumpEvents() { CProgressDlg::PumpMessages(); }
