/*
 * Moves download folders, or exports chosen episodes, behind a modal progress dialog. m_Command
 * has to be filled before DoModal, since it decides the source, the target and the texts.
 * OnInitDialog first walks the folders just to count; with nothing to do the dialog does not open,
 * otherwise a timer starts the real work inside the dialog's event loop. Moving uses the same walk
 * again, and when a file had to take another name the episode's record and its store are updated.
 * The file and total counters feed the two progress bars.
 */
#include "controller/CMoveBaseDownloadPathDlg.h"

#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "download/DownloadConstants.h"
#include "framework/FrameworkConstants.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/EpisodeFiles.h"
#include "items/PodcastItem.h"
#include "items/RecordHold.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"
#include "platform/SafeShell.h"
#include "posts/PostCtrl.h"
#include "utilities/Utility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

// The dialog opened last; set in OnInitDialog and cleared by that dialog's destructor.
// ShowFileProgress compares it with itself before touching the bars.
CMoveBaseDownloadPathDlg* CMoveBaseDownloadPathDlg::m_pOpenDialog = nullptr;

namespace {

// Sub-folders deeper than this are not walked (a loop of folders ends there).
constexpr int MaxFolderDepth = 16;
// Milliseconds between opening the dialog and starting the work, shared by all dialogs.
int g_nStartDelay = 1000;

QString Text(int setting)
{
    return Preferences::GetCurrentPreferencesStringValue(setting);
}

QString IncompleteFolderName()
{
    return QString::fromLatin1(DOWNLOAD_INCOMPLETE_FOLDER);
}

// The folder of partial downloads by default: under the base folder.
QString DefaultIncompleteFolder()
{
    return MainResourcesCtrl::GetDownloadBase() + u'/' + IncompleteFolderName();
}

// Cleaned paths settle simple differences such as a closing slash, canonical ones those made by
// links. The existence test is needed because a missing folder has an empty canonical path, and
// two different missing folders would otherwise count as the same.
bool SameFolder(const QString& one, const QString& other)
{
    return QDir::cleanPath(one) == QDir::cleanPath(other)
        || (QFileInfo::exists(one)
            && QFileInfo(one).canonicalFilePath() == QFileInfo(other).canonicalFilePath());
}

// Cleaning drops a closing slash first, so "/pods/News/" gives "News" and not an empty text.
QString LastPart(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    return clean.mid(clean.lastIndexOf(u'/') + 1);
}

} // namespace

// Sets up two rows, the upper one for the whole job and the lower one for the current file. Both
// bars run from 0 to 100, and the timer fires once.
CMoveBaseDownloadPathDlg::CMoveBaseDownloadPathDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("Moving ..."), 239, 111);
    m_pUpperText = units.AddStatic(this, QString(), { 7, 7, 225, 8 });
    m_pUpperText->setObjectName(QString::number(IDC_UPPER_TEXT));
    m_pUpperBar = new QProgressBar(this);
    m_pUpperBar->setObjectName(QString::number(IDC_UPPER_PROGRESS));
    m_pUpperBar->setGeometry(units.Rect(7, 20, 225, 12));
    m_pLowerText = units.AddStatic(this, QString(), { 7, 55, 225, 8 });
    m_pLowerText->setObjectName(QString::number(IDC_LOWER_TEXT));
    m_pLowerBar = new QProgressBar(this);
    m_pLowerBar->setObjectName(QString::number(IDC_LOWER_PROGRESS));
    m_pLowerBar->setGeometry(units.Rect(7, 68, 225, 12));
    for (QProgressBar* bar : { m_pUpperBar, m_pLowerBar }) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CMoveBaseDownloadPathDlg::~CMoveBaseDownloadPathDlg()
{
    if (m_pOpenDialog == this)
        m_pOpenDialog = nullptr;
}

void CMoveBaseDownloadPathDlg::SetStartDelay(int milliseconds)
{
    g_nStartDelay = milliseconds;
}

// Returns IDOK in every case, also when there was nothing to do or a file failed, so the result
// says nothing about success.
int CMoveBaseDownloadPathDlg::DoModal()
{
    if (!OnInitDialog())
        return IDOK;
    exec();
    return IDOK;
}

// Copies the text members into the labels; a changed text becomes visible with this call.
void CMoveBaseDownloadPathDlg::DoDataExchange()
{
    m_pUpperText->setText(m_sUpperText);
    m_pLowerText->setText(m_sLowerText);
}

bool CMoveBaseDownloadPathDlg::IsExport() const
{
    return m_Command.m_nCommand == CMD_SUBS_EXPORT_DOWNLOADED;
}

// Prepares title, totals and layout and starts the timer. Returns false when there is nothing to
// move, and DoModal then skips the event loop.
bool CMoveBaseDownloadPathDlg::OnInitDialog()
{
    m_pOpenDialog = this;
    switch (m_Command.m_nCommand) {
    case CMD_SUBS_MOVE_BASE_FOLDER:
        setWindowTitle(QStringLiteral("Moving 'Base Download Directory' ..."));
        break;
    case CMD_SUBS_MOVE_BIN_FOLDER:
        setWindowTitle(QStringLiteral("Customizing 'Download Directory' ..."));
        break;
    case CMD_SUBS_EXPORT_DOWNLOADED:
        setWindowTitle(QStringLiteral("Exporting Files ..."));
        break;
    case CMD_SUBS_MOVE_INCOMPLETE_FOLDER:
        setWindowTitle(QStringLiteral("Customizing 'Incomplete Downloads' folder ..."));
        break;
    default:
        break;
    }
    const QString source = SourceFolder();
    if (IsExport())
        m_nTotalFiles = int(m_Command.m_aSelection.size());
    else if (!source.isEmpty() && !SameFolder(source, TargetFolder()))
        m_nTotalFiles = MoveFolderContents(source, TargetFolder(), OnlyFiles(), true, 0);

    const QString verb = IsExport() ? QStringLiteral("Exporting") : QStringLiteral("Moving");
    // With a single file the lower row would repeat the upper one. It is hidden, the window
    // shrinks, and m_bOneFile sends the file's text and progress to the upper row.
    if (m_nTotalFiles == 1) {
        m_bOneFile = 1;
        setFixedSize(width(), height() - OneFileShrink);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        m_pLowerBar->hide();
        m_pLowerText->hide();
        m_sUpperText = verb + QStringLiteral(" a file");
    } else if (m_nTotalFiles > 1) {
        m_sUpperText = QStringLiteral("%1 %2 files").arg(verb).arg(m_nTotalFiles);
    } else {
        // Nothing to move: the new folder is only made sure of.
        QString target = m_Command.m_sFirstText;
        if (!target.isEmpty() && !QFileInfo::exists(target)) {
            if (target.endsWith(u'/'))
                target.chop(1);
            if (!Utility::ValidateFolderExistance(target))
                LumMessageBox(QStringLiteral("Lumvio unable to save downloaded file under\n%1")
                                  .arg(m_Command.m_sFirstText),
                    QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        }
        // No timer has been started at this point, so the missing folder created above is all that
        // happens.
        return false;
    }
    DoDataExchange();
    // The timeout is delivered once exec runs its event loop, which lets the window appear before
    // the long work begins.
    m_pTimer->start(g_nStartDelay);
    return true;
}

// Does the whole job in one go and closes the dialog at its end. The window stays responsive
// because the loops and the progress callback process events.
void CMoveBaseDownloadPathDlg::OnTimer()
{
    m_pTimer->stop();
    show();
    if (IsExport()) {
        Export();
    } else {
        const QString source = SourceFolder();
        const QString target = TargetFolder();
        Utility::ValidateFolderExistance(target);
        // With no folder of its own set, the partial downloads live below the base folder, so the
        // new base needs that sub-folder as well.
        if (m_Command.m_nCommand == CMD_SUBS_MOVE_BASE_FOLDER
            && Text(Setting::IncompleteDownloadPath).isEmpty())
            Utility::ValidateFolderExistance(target + u'/' + IncompleteFolderName());
        if (!source.isEmpty() && !SameFolder(source, target))
            MoveFolderContents(source, target, OnlyFiles(), false, 0);
    }
    accept();
}

// Gives the folder in force at the time of the call. The new path must therefore not be in force
// yet while the dialog runs: source and target would be the same, and nothing would be moved.
// Empty means no source, as for an export or a missing bin.
QString CMoveBaseDownloadPathDlg::SourceFolder() const
{
    switch (m_Command.m_nCommand) {
    case CMD_SUBS_MOVE_BASE_FOLDER:
        return MainResourcesCtrl::GetDownloadBase();
    case CMD_SUBS_MOVE_BIN_FOLDER: {
        auto* bin = dynamic_cast<BinItem*>(m_Command.m_pFocusable);
        MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
        return bin && controller ? controller->GetBinDownloadFolder(bin) : QString();
    }
    case CMD_SUBS_MOVE_INCOMPLETE_FOLDER:
        return MainResourcesCtrl::GetIncompleteFolder();
    default:
        return QString();
    }
}

// An empty choice for the partial downloads means the default folder below the base. Closing
// slashes are cut, but a lone "/" is kept.
QString CMoveBaseDownloadPathDlg::TargetFolder() const
{
    QString target = m_Command.m_sFirstText;
    if (m_Command.m_nCommand == CMD_SUBS_MOVE_INCOMPLETE_FOLDER && target.isEmpty())
        target = DefaultIncompleteFolder();
    while (target.size() > 1 && target.endsWith(u'/'))
        target.chop(1);
    return target;
}

// 1 makes the walk take each file of the top folder as a partial download, without asking for an
// owning episode.
int CMoveBaseDownloadPathDlg::OnlyFiles() const
{
    return m_Command.m_nCommand == CMD_SUBS_MOVE_INCOMPLETE_FOLDER ? 1 : 0;
}

// Counts or moves the files of one folder and of its known sub-folders, and returns their number.
// Outside the partial folder a file is taken only if its bin knows it as a downloaded episode;
// other files stay where they are. Files lying directly in the base folder have no bin here and
// stay too. The depth limit, equal folders and a missing source give 0.
int CMoveBaseDownloadPathDlg::MoveFolderContents(
    const QString& source, const QString& target, int onlyFiles, bool countOnly, int depth)
{
    if (depth > MaxFolderDepth || SameFolder(source, target))
        return 0;
    QDir folder(source);
    if (!folder.exists())
        return 0;
    // Symbolic links are left where they are: nothing outside the folders moves.
    const QFileInfoList entries = folder.entryInfoList(
        QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
        QDir::Name);
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    // On a move of the base folder the partial sub-folder is recognised one level down by the last
    // part of its target, as onlyFiles is 0 there.
    const bool intoPartials = onlyFiles || LastPart(target) == IncompleteFolderName();
    const QString base = MainResourcesCtrl::GetDownloadBase();
    BinItem* sourceBin = nullptr;
    if (!intoPartials && controller && !SameFolder(source, base))
        sourceBin = controller->GetBinItemFromDownloadDir(source);
    int count = 0;
    for (const QFileInfo& entry : entries) {
        // Lets the window repaint between files; the counting pass runs before the dialog is open
        // and does not need it.
        if (!countOnly)
            QCoreApplication::processEvents();
        const QString name = entry.fileName();
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            const QString inside = target + u'/' + name;
            // The target may lie inside the source, as when /pods moves to /pods/News. Walking
            // into it would move files into themselves.
            if (SameFolder(entry.filePath(), target))
                continue;
            // Sub-folders that belong to no bin are left alone, apart from the one for partial
            // downloads.
            if ((controller && controller->GetBinItemFromDownloadDir(name))
                || name == IncompleteFolderName())
                count += MoveFolderContents(entry.filePath(), inside, 0, countOnly, depth + 1);
            continue;
        }
        if (!entry.isFile())
            continue;
        PodcastItem* owner = nullptr;
        if (!intoPartials) {
            owner = sourceBin ? sourceBin->IsDownloadedEpisode(name) : nullptr;
            if (!owner)
                continue;
        }
        // Counted before the move is tried, so a file that fails is still part of the result.
        ++count;
        if (countOnly)
            continue;
        if (!intoPartials) {
            // The folder is made only once a file goes into it, so bins without downloads leave no
            // empty folders behind.
            Utility::ValidateFolderExistance(target);
            m_sUpperText = LastPart(target);
            DoDataExchange();
        }
        const QString taken = MoveOneFile(entry.filePath(), target);
        // An empty result means that the move failed, and an unchanged name means that the record
        // is still right. Only a new name has to be followed.
        if (taken.isEmpty() || taken == name)
            continue;
        if (intoPartials)
            FollowMovedPartial(name, taken);
        else
            FollowMovedFile(sourceBin, name, taken);
    }
    // rmdir removes an empty folder and fails on any other, so files that were left behind keep
    // their folder.
    if (!countOnly && !SameFolder(source, target))
        QDir().rmdir(source);
    return count;
}

// Returns the name the file got in the folder, which can differ from its old one, or an empty text
// on failure. EndFile runs in both cases, so the total progress reaches its end despite failures.
QString CMoveBaseDownloadPathDlg::MoveOneFile(const QString& source, const QString& folder)
{
    BeginFile(QFileInfo(source).fileName());
    const QString taken = EpisodeFiles::MoveIntoFolder(source, folder, QString(),
        [this](qint64 copied, qint64 total) { ShowFileProgress(copied, total); });
    EndFile();
    return taken;
}

// Writes a file's new name into its episode. The saved field holds a prefix, a colon and the name,
// and the prefix is kept: "0:a.mp3" renamed to "a1.mp3" becomes "0:a1.mp3".
void CMoveBaseDownloadPathDlg::FollowMovedFile(
    BinItem* bin, const QString& oldName, const QString& newName)
{
    PodcastItem* episode = bin ? bin->IsDownloadedEpisode(oldName) : nullptr;
    if (!episode)
        return;
    const UseHold hold(episode);
    const QString saved = episode->GetFieldString(PODCAST_SAVEDFILE, 0);
    const qsizetype colon = saved.indexOf(u':');
    // The record is changed only if it names exactly the old file; a field without a colon is left
    // as it is.
    if (colon < 0 || saved.mid(colon + 1) != oldName)
        return;
    episode->SetValueStr(PODCAST_SAVEDFILE, saved.left(colon + 1) + newName, 1);
    episode->SaveFocusable();
    if (PostCtrl* store = bin->GetPostCtrl(1)) {
        // The old registration is dropped before the episode is entered under its new name.
        store->DeRegisteredDownloadedFile(episode);
        store->RegisterDownloadingFileName(newName, episode);
    }
    episode->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
}

void CMoveBaseDownloadPathDlg::FollowMovedPartial(const QString& oldName, const QString& newName)
{
    // Partial files of every subscription share the folder: the episode whose field
    // names this partial file is looked for in each of them.
    QList<BinItem*> owners = MainResourcesCtrl::GetBinList(1);
    for (ChannelItem* channel : MainResourcesCtrl::GetChannelList(1))
        owners.append(channel);
    bool done = false;
    for (BinItem* owner : std::as_const(owners)) {
        // After the match no further store is opened, but the loop runs on for the sake of the
        // Release below.
        PostCtrl* store = done ? nullptr : owner->GetPostCtrl(1);
        PodcastItem* episode = store ? store->IsDownloadedEpisode(oldName) : nullptr;
        // The exact comparison, "0:" included, leaves an episode alone whose field does not name
        // this partial file.
        if (episode
            && episode->GetFieldString(PODCAST_SAVEDFILE, 0) == QStringLiteral("0:") + oldName) {
            const UseHold hold(episode);
            episode->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("0:") + newName, 1);
            episode->SaveFocusable();
            store->DeRegisteredDownloadedFile(episode);
            store->RegisterDownloadingFileName(newName, episode);
            done = true;
        }
        // Each owner from both lists is released here once, found or not, so the loop must not be
        // left early.
        owner->Release(nullptr);
    }
}

// Copies the selected episodes and leaves the originals and their records as they are. A failed
// copy is reported and the loop goes on with the next episode.
void CMoveBaseDownloadPathDlg::Export()
{
    const QString link = m_Command.m_sFirstText;
    // Decided by the size of the selection. A single one with "/usb/show.mp3" is split into folder
    // "/usb" and name "show.mp3"; several take "/usb" as the folder and keep their own names.
    const bool single = m_Command.m_aSelection.size() == 1;
    for (Focusable* record : std::as_const(m_Command.m_aSelection)) {
        QCoreApplication::processEvents();
        auto* episode = dynamic_cast<PodcastItem*>(record);
        if (!episode)
            continue;
        const QString source = episode->GetSavedFileFullPath();
        // An older record names its file by full path: the name is then the path's.
        QString name = EpisodeFiles::NameFromText(episode->GetSavedFileName());
        if (name.isEmpty())
            name = EpisodeFiles::NameFromText(QFileInfo(source).fileName());
        // One episode goes to the very path chosen, several into the chosen folder.
        const QString folder = single ? QFileInfo(link).path() : link;
        const QString target = single ? QFileInfo(link).fileName() : name;
        // Without a source, a destination or a name there is nothing to copy; the episode is
        // passed over without a message and without counting as done.
        if (source.isEmpty() || link.isEmpty() || target.isEmpty())
            continue;
        BeginFile(name);
        // The joined path is checked first, so a name that would lead out of the chosen folder is
        // not copied and ends in the same failure message.
        const QString taken = SafeShell::IsPathInside(folder + u'/' + target, folder)
            ? EpisodeFiles::CopyIntoFolder(source, folder, target,
                [this](qint64 copied, qint64 total) { ShowFileProgress(copied, total); })
            : QString();
        EndFile();
        if (taken.isEmpty())
            LumMessageBox(
                QStringLiteral("Failed to export selected episode into following folder :\n\n")
                    + link,
                QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
    }
}

// Resets the progress of the current file and shows its name, in the upper row if it is the only
// file. Each call is paired with an EndFile.
void CMoveBaseDownloadPathDlg::BeginFile(const QString& name)
{
    const QString text
        = (IsExport() ? QStringLiteral("Exporting ") : QStringLiteral("Moving ")) + name;
    if (m_bOneFile)
        m_sUpperText = text;
    else
        m_sLowerText = text;
    m_nFileTenths = 0;
    (m_bOneFile ? m_pUpperBar : m_pLowerBar)->setValue(0);
    DoDataExchange();
}

// Fills the bar of the file and advances the total, after a failure too.
void CMoveBaseDownloadPathDlg::EndFile()
{
    ++m_nFilesDone;
    if (m_bOneFile) {
        m_pUpperBar->setValue(100);
        return;
    }
    m_pLowerBar->setValue(100);
    m_sUpperText = QStringLiteral("%1 %2 of %3 files")
                       .arg(IsExport() ? QStringLiteral("Exporting") : QStringLiteral("Moving"))
                       .arg(m_nFilesDone)
                       .arg(m_nTotalFiles);
    // The total moves in tenths, rounded down: 3 of 7 files give 30 / 7 = 4 and set the bar to 40.
    // The cap holds if more files turn up than were counted.
    if (m_nTotalFiles > 0)
        m_nTotalTenths = std::min(10, m_nFilesDone * 10 / m_nTotalFiles);
    m_pUpperBar->setValue(m_nTotalTenths * 10);
    DoDataExchange();
}

// Called during a copy with the bytes done so far. Processing events here keeps the window painted
// while a large file is under way.
void CMoveBaseDownloadPathDlg::ShowFileProgress(qint64 copied, qint64 total)
{
    QCoreApplication::processEvents();
    // Tested after the events, since handling them may have opened another dialog. A total of 0
    // would otherwise divide by zero below.
    if (m_pOpenDialog != this || total <= 0)
        return;
    // 3 of 8 bytes give 30 / 8 = 3 tenths, so the bar stands at 30.
    m_nFileTenths = int(std::min<qint64>(10, copied * 10 / total));
    (m_bOneFile ? m_pUpperBar : m_pLowerBar)->setValue(m_nFileTenths * 10);
}
