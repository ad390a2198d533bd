// The file of a downloaded episode: where it lies, filing a finished download into its
// bin's folder, deleting it, and mending a record that contradicts the disk.
#include "items/PodcastItem.h"

#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "download/DownloadCtrlConstants.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/EpisodeFiles.h"
#include "items/ItemConstants.h"
#include "items/RecordHold.h"
#include "media/MP3TagExtractor.h"
#include "platform/MessageBox.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"
#include "utilities/Utility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <climits>
#include <sys/stat.h>

namespace {

// Field 21 starts with this while the file lies in the folder of partial downloads, so "0:ep1.mp3"
// is a download that is not filed yet.
constexpr QStringView PartialPrefix = u"0:";
// The text that marks a tag frame that was empty while the tags are prepared.
constexpr QStringView TagFiller = u"testyfilled";

// The controller of the record's post store, held while in use.
GlobalResourceCtrl::ControllerHold OwningStore(Focusable* record)
{
    // The hold lasts as long as the returned object, so a caller keeps it in a variable while it
    // uses the store; a temporary would let go at the end of the statement.
    return GlobalResourceCtrl::ControllerHold(record->GetOriginedResourceControllerID());
}

// Null when the bin of downloaded episodes is not there; both callers check for that.
PostCtrl* DownloadedEpisodesStore()
{
    BinItem* bin = MainResourcesCtrl::GetBin_wID(BIN_DOWNLOADED_EPISODES);
    return bin ? bin->GetPostCtrl(0) : nullptr;
}

// The full path of a bin's download folder.
QString FolderOf(BinItem* bin)
{
    // A null bin gives an empty path, so the result of a failed bin lookup can be passed straight
    // in. Callers treat an empty folder as "no place for the file".
    if (!bin)
        return QString();
    if (MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance())
        return controller->GetBinDownloadFolder(bin);
    return bin->GetDownloadPath();
}

// Field 21 split: the bin id before the first ":" and the name after it. False for an
// empty value or one without a name.
bool ParseSaved(const QString& saved, int* binID, QString* name)
{
    // Only the first colon separates, so a name may hold others: "12:a:b.mp3" gives 12 and
    // "a:b.mp3". For "12:" the colon is at 2 and the size is 3, so there is no name and the result
    // is false. On false the outputs are not written.
    const qsizetype colon = saved.indexOf(u':');
    if (colon < 0 || colon + 1 >= saved.size())
        return false;
    const QString head = saved.left(colon).trimmed();
    // Reads an optional minus and the leading digits and drops what follows: "-5" gives -5 and
    // "12x" gives 12. A head without digits gives 0, the id that stands for the folder of partial
    // downloads.
    qsizetype digits = head.startsWith(u'-') ? 1 : 0;
    while (digits < head.size() && head[digits].unicode() >= '0' && head[digits].unicode() <= '9')
        ++digits;
    *binID = head.left(digits).toInt();
    *name = saved.mid(colon + 1);
    return true;
}

// lstat looks at the path itself and does not follow a link, so a symbolic link gives false even
// when it points to a regular file. A missing path gives false too.
bool IsRegularFile(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// May be called again for the same episode: a GUID that the store already holds ends it early, so
// no second link is added. The episode itself stays in its own store; only a link to it goes in
// here.
void LinkIntoDownloadedEpisodes(Focusable* episode)
{
    PostCtrl* store = DownloadedEpisodesStore();
    if (!store || store->CheckFocusable(episode->GetGUID(), 0))
        return;
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = POSTCHANGE_INSERT;
    insert.m_aFocusables.append(new FocusableLink(episode, 1));
    store->InsertOrFree(&insert);
}

void UnlinkFromDownloadedEpisodes(Focusable* episode)
{
    if (PostCtrl* store = DownloadedEpisodesStore())
        store->DeletePost(episode->GetGUID());
}

// Picks the message by length: the folder in encoded bytes, a slash and a name of 255 bytes. With
// a PATH_MAX of 4096, a folder of 3840 bytes reaches the limit (3840 + 1 + 255). Bytes are
// counted, not characters, because one letter can take several bytes on disk.
void TellFailedMove(const QString& folder)
{
    // The box waits for nobody: the controller thread goes on with its work.
    const bool tooLong = QFile::encodeName(folder).size() + 1 + 255 >= PATH_MAX;
    QString text;
    if (tooLong) {
        text = QStringLiteral("Failed to move downloaded file into the following folder :\n\n")
            + folder
            + QStringLiteral("\n\nPath length exceeds the limit of %1 bytes. Move your 'Download "
                             "Base Folder' to lower levels, like your home folder to resolve "
                             "this issue.")
                  .arg(PATH_MAX);
    } else {
        text = QStringLiteral("Lumvio failed to move downloaded file into following folder :\n\n")
            + folder;
    }
    LumMessageBoxLater(text, QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

// Every text frame the tags of a downloaded MP3 file carry afterwards; an empty one
// holds a blank.
constexpr ID3_FrameID PreparedFrames[]
    = { ID3FID_LEADARTIST, ID3FID_ALBUM, ID3FID_COMMENT, ID3FID_COMPOSER, ID3FID_TITLE };

// Changes the tags in the file but only sets the duration in the record; the caller saves the
// record afterwards. When the tags cannot be opened, neither is touched.
void PrepareTags(PodcastItem* episode, const QString& path)
{
    auto extractor = std::make_unique<MP3TagExtractor>();
    if (!extractor->Init(path))
        return;
    // A duration the record already has wins over the one read from the file.
    if (episode->GetFieldInt(PODCAST_DURATION) <= 0 && extractor->m_nDuration > 0)
        episode->SetValueInt(PODCAST_DURATION, extractor->m_nDuration, 1);
    // The order must match PreparedFrames, since the loop pairs text and frame by index.
    const QString texts[] = { extractor->m_sArtist, extractor->m_sAlbum, extractor->m_sComment,
        extractor->m_sComposer, extractor->m_sTitle };
    for (size_t each = 0; each < std::size(PreparedFrames); ++each) {
        if (texts[each].trimmed().isEmpty() || texts[each] == TagFiller)
            extractor->SetTagString(PreparedFrames[each], QStringLiteral(" "));
    }
    // The genre has the same rule but stands outside the loop, as its frame is not in
    // PreparedFrames.
    if (extractor->m_sGenre.trimmed().isEmpty() || extractor->m_sGenre == TagFiller)
        extractor->SetTagString(ID3FID_CONTENTTYPE, QStringLiteral(" "));
    extractor->Free();
}

} // namespace

QString PodcastItem::GetSavedFileName()
{
    const RecordHold hold(this);
    const QString saved = GetFieldString(PODCAST_SAVEDFILE, 0);
    int binID = 0;
    QString name;
    // A full path can hold a colon too and would then parse as id and name, so the leading slash
    // is checked as well: "/a/b:c/ep.mp3" must give "ep.mp3", not "c/ep.mp3".
    if (ParseSaved(saved, &binID, &name) && !saved.startsWith(u'/'))
        return name;
    // The older form, a full path.
    return saved.startsWith(u'/') ? QFileInfo(saved).fileName() : QString();
}

QString PodcastItem::GetSavedFilePath()
{
    const RecordHold hold(this);
    const QString saved = GetFieldString(PODCAST_SAVEDFILE, 0);
    int binID = 0;
    QString name;
    // The older full path gives no folder here, although GetSavedFileFullPath may still return
    // that path. DeletePodcastFile therefore removes no folder for such a record.
    if (saved.startsWith(u'/') || !ParseSaved(saved, &binID, &name))
        return QString();
    if (binID == 0)
        return MainResourcesCtrl::GetIncompleteFolder();
    // An id whose bin is gone gives a null bin and so an empty folder.
    return FolderOf(MainResourcesCtrl::GetBin_wID(binID));
}

// An older full path comes back only while something exists there. The "<bin id>:<name>" form is
// put together without looking at the disk, so a result does not prove that the file is there;
// callers test that themselves.
QString PodcastItem::GetSavedFileFullPath()
{
    const RecordHold hold(this);
    const QString saved = GetFieldString(PODCAST_SAVEDFILE, 0);
    if (saved.startsWith(u'/') && QFileInfo::exists(saved))
        return saved;
    int binID = 0;
    QString name;
    if (saved.startsWith(u'/') || !ParseSaved(saved, &binID, &name))
        return QString();
    // "12:../../x" names nothing: only one plain name inside the folder counts.
    if (!EpisodeFiles::IsOneSafeName(name))
        return QString();
    const QString folder = GetSavedFilePath();
    return folder.isEmpty() ? QString() : folder + u'/' + name;
}

// Works from the record and settings alone and does not ask whether the name is taken. A finished
// download may get another name, because MoveFinishedDownload files it under a free one.
QString PodcastItem::GetSupposedToBeSavedFileFullPath(QString& fileName)
{
    fileName.clear();
    const QString enclosure = GetFieldString(PODCAST_ENCLOSURE, 0);
    BinItem* bin = GetOwningBin();
    if (enclosure.isEmpty() || !bin)
        return QString();
    const QString folder = FolderOf(bin);
    if (folder.isEmpty())
        return QString();
    QString name;
    QString extension;
    // A negative value is read as no options: -1 has every bit set and would otherwise switch on
    // naming by title.
    const int options = std::max(bin->GetFieldInt(TREEITEM_OPTIONS), 0);
    if ((options & OPTION_NAME_AFTER_TITLE)
        || Preferences::GetCurrentPreferencesBoolValue(Setting::AutoReplaceFileNameWithPostTitle)) {
        name = GetFocusableTitle();
        // A title carries no file extension, so it is taken from the enclosure. In the other
        // branch the last part of the address already includes it.
        const QString suffix = Utility::GetFileExtension(enclosure);
        if (!suffix.isEmpty())
            extension = u'.' + suffix;
    } else {
        const qsizetype slash = enclosure.lastIndexOf(u'/');
        if (slash >= 0) {
            QString last = enclosure.mid(slash + 1);
            // The query is cut off before percent decoding, so an encoded question mark stays part
            // of the name. "ep%201.mp3?x=1" becomes "ep%201.mp3" and then "ep 1.mp3".
            last.truncate(last.indexOf(u'?') < 0 ? last.size() : last.indexOf(u'?'));
            name = QUrl::fromPercentEncoding(last.toUtf8());
        }
    }
    name = EpisodeFiles::NameFromText(name);
    // Tested before the extension is added, so a title of which nothing usable remains does not
    // become a file called just ".mp3".
    if (name.isEmpty())
        return QString();
    // Fitted with the extension already attached, so the length of the whole name counts.
    fileName = EpisodeFiles::FitFileName(name + EpisodeFiles::NameFromText(extension));
    if (!EpisodeFiles::IsOneSafeName(fileName)) {
        fileName.clear();
        return QString();
    }
    return folder + u'/' + fileName;
}

BinItem* PodcastItem::GetOwningBin()
{
    const GlobalResourceCtrl::ControllerHold held = OwningStore(this);
    auto* store = dynamic_cast<PostCtrl*>(held.Get());
    // Null both when there is no controller and when it is not a post store. The hold ends on
    // return, so the bin is a borrowed pointer.
    return store ? store->m_pOwnerItem : nullptr;
}

// With an owning bin of id 12, "0:a.mp3" moves in from the partial folder and "7:a.mp3" from the
// folder of bin 7. "12:a.mp3" is already in place and goes straight to the tag work. An older full
// path is left alone.
void PodcastItem::MoveFinishedDownload()
{
    const RecordHold hold(this);
    BinItem* bin = GetOwningBin();
    if (!bin)
        return;
    const QString folder = FolderOf(bin);
    if (folder.isEmpty())
        return;
    const int binID = bin->GetFocusableID();
    const QString saved = GetFieldString(PODCAST_SAVEDFILE, 0);
    int oldBinID = 0;
    QString name;
    if (saved.startsWith(u'/') || !ParseSaved(saved, &oldBinID, &name)
        || !EpisodeFiles::IsOneSafeName(name))
        return;
    // Remembered now because the move rewrites field 21, and the prefix is gone by the time the
    // episode is linked below.
    const bool isNew = saved.startsWith(PartialPrefix);
    QString source;
    if (isNew) {
        source = MainResourcesCtrl::GetIncompleteFolder() + u'/' + name;
    } else if (oldBinID != binID) {
        BinItem* oldBin = MainResourcesCtrl::GetBin_wID(oldBinID);
        // When the old bin no longer exists, its file is looked for in the download base folder.
        const QString oldFolder = oldBin ? FolderOf(oldBin) : MainResourcesCtrl::GetDownloadBase();
        if (!oldFolder.isEmpty())
            source = oldFolder + u'/' + name;
    }
    // An empty source means there is nothing to move, which counts as filed. A source that is not
    // a regular file leaves this false, and the method ends without a message.
    bool filed = source.isEmpty();
    if (!source.isEmpty() && IsRegularFile(source)) {
        Utility::ValidateFolderExistance(folder);
        // The record learns the new name while the file still lies under the old one too:
        // a power cut at any moment leaves the stored record naming a whole file.
        const QString placed
            = EpisodeFiles::FileIntoFolder(source, folder, name, [&](const QString& taken) {
                  SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("%1:%2").arg(binID).arg(taken), 1);
                  if (SaveFocusable())
                      return true;
                  // Puts the old value back after a failed save, so the record in memory again
                  // names the place where the file still lies.
                  SetValueStr(PODCAST_SAVEDFILE, saved, 1);
                  return false;
              });
        if (placed.isEmpty()) {
            // The record keeps naming the file where it still lies.
            TellFailedMove(folder);
        } else {
            filed = true;
            const GlobalResourceCtrl::ControllerHold held = OwningStore(this);
            if (auto* store = dynamic_cast<PostCtrl*>(held.Get())) {
                // The old registration goes before the new one is made. The name registered is the
                // one the file really got, which can differ from the one in the old field 21.
                store->DeRegisteredDownloadedFile(this);
                store->RegisterDownloadingFileName(placed, this);
            }
        }
    }
    if (!filed)
        return;
    if (isNew)
        LinkIntoDownloadedEpisodes(this);
    // Read again from field 21, which names the new place after a move.
    const QString destination = GetSavedFileFullPath();
    if (destination.isEmpty() || Utility::GetFileExtension(destination) != u"mp3")
        return;
    const bool rules = bin->IsMP3FieldRulesSet();
    // The save keeps a duration that PrepareTags may have found. The bin's own rules come last, so
    // they work on a file whose empty frames already hold a blank.
    if (rules || GetFieldString(PODCAST_SOURCECHANNEL, 0).isEmpty()) {
        PrepareTags(this, destination);
        SaveFocusable();
    }
    if (rules)
        bin->OverwriteMP3FileFields(this);
}

int PodcastItem::DeletePodcastFile(int force, int quiet)
{
    const RecordHold hold(this);
    const QString saved = GetFieldString(PODCAST_SAVEDFILE, 0);
    if (const GlobalResourceCtrl::ControllerHold held = OwningStore(this);
        auto* store = dynamic_cast<PostCtrl*>(held.Get()))
        store->DeRegisteredDownloadedFile(this);
    // force overrides only the deletable flag; a running download or an empty field 21 still ends
    // with 0.
    if ((!m_bFileDeletable && !force) || saved.isEmpty()
        || (GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADING))
        return 0;
    // Only the download folders' own files go; a record naming anything else only
    // forgets it.
    const QString path = GetSavedFileFullPath();
    if (!path.isEmpty() && IsRegularFile(path) && MainResourcesCtrl::IsInsideDownloadFolders(path))
        QFile::remove(path);
    // The path and the folder both come from field 21, so they are worked out before it is
    // cleared. The folder can only go after its file, since rmdir refuses one that still holds
    // something.
    const QString folder = GetSavedFilePath();
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::DeleteEmptyDownloadFolders)
        && !folder.isEmpty() && folder != MainResourcesCtrl::GetDownloadBase()
        && folder != MainResourcesCtrl::GetIncompleteFolder()
        && MainResourcesCtrl::IsInsideDownloadFolders(folder) && !QFileInfo(folder).isSymLink())
        QDir().rmdir(folder); // only an empty folder goes
    SetValueStr(PODCAST_SAVEDFILE, QString(), 1);
    SetValueInt(PODCAST_DOWNLOADSIZE, 0, 1);
    // With quiet set, the downloaded and stopped bits are not cleared here.
    if (!quiet)
        PostCtrl::UpdateFocusables(
            this, nullptr, 0, FOCUSABLE_STATUS_DOWNLOADED | FOCUSABLE_STATUS_STOPPED);
    UnlinkFromDownloadedEpisodes(this);
    return 1;
}

// The first two repairs exclude each other; the last one then checks the status they leave. A
// record "12:a.mp3" without the downloaded bit is first marked downloaded, and is cleared in the
// same call if its folder holds other files but not that one.
void PodcastItem::CheckForErroneousCase(int checkDisk)
{
    const RecordHold hold(this);
    const QString saved = GetFieldString(PODCAST_SAVEDFILE, 0);
    const int status = GetFocusableStatus();
    constexpr int Downloads
        = FOCUSABLE_STATUS_IN_DOWNLOADS | FOCUSABLE_STATUS_DOWNLOADING | FOCUSABLE_STATUS_STOPPED;
    if (!saved.isEmpty()
        && !(status & (FOCUSABLE_STATUS_DOWNLOADED | FOCUSABLE_STATUS_IN_DOWNLOADS))) {
        // A partial file without download bits is no finished episode, so it is not marked as
        // downloaded.
        if (!saved.startsWith(PartialPrefix)) {
            ReSetFocusableStatus(FOCUSABLE_STATUS_DOWNLOADED, 0);
            SaveFocusable();
            LinkIntoDownloadedEpisodes(this);
        }
    } else if (checkDisk && saved.isEmpty() && !(status & FOCUSABLE_STATUS_DOWNLOADED)) {
        QString name;
        const QString path = GetSupposedToBeSavedFileFullPath(name);
        // The block below uses the bin without a check, so the store has to be null whenever the
        // bin is; that is why the id passed to the hold is -1 then.
        BinItem* bin = path.isEmpty() || !IsRegularFile(path) ? nullptr : GetOwningBin();
        const GlobalResourceCtrl::ControllerHold held(bin ? GetOriginedResourceControllerID() : -1);
        auto* store = dynamic_cast<PostCtrl*>(held.Get());
        PodcastItem* owner = store ? store->IsDownloadedEpisode(name) : nullptr;
        // Two episodes of a bin can lead to the same file name. A file registered to another
        // episode stays with that one and is not claimed here.
        if (store && (!owner || owner == this)) {
            // The file is already there, so a download still under way is cancelled first, while
            // its status bits are set; they are cleared together with marking the episode
            // downloaded.
            if (status & Downloads) {
                PANELVIEWMESSAGE cancel;
                cancel.m_nCommand = CMD_COM_CANCEL;
                cancel.m_pFocusable = this;
                GlobalResourceCtrl::InterpretGUICommand(&cancel, nullptr);
            }
            SetValueStr(
                PODCAST_SAVEDFILE, QStringLiteral("%1:%2").arg(bin->GetFocusableID()).arg(name), 1);
            ReSetFocusableStatus(FOCUSABLE_STATUS_DOWNLOADED, Downloads);
            SaveFocusable();
            BroadCastUpdate(0, PVNM_ITEM_UPDATED);
            store->RegisterDownloadingFileName(name, this);
            LinkIntoDownloadedEpisodes(this);
        }
    }
    // The status is read again because the repairs above may have changed it since the copy at the
    // top.
    if ((GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED)) {
        const QString path = GetSavedFileFullPath();
        // A download disk that is not mounted leaves the file's folder missing or empty:
        // the file is not gone, the episode stays downloaded.
        const QDir folder = QFileInfo(path).absoluteDir();
        const bool folderThere = !path.isEmpty() && folder.exists() && !folder.isEmpty();
        if (path.isEmpty() || (folderThere && !QFileInfo::exists(path))) {
            // Only the record is corrected: the name and the downloaded bit go together, since
            // either one left alone would contradict the other at the next check.
            SetValueStr(PODCAST_SAVEDFILE, QString(), 1);
            ReSetFocusableStatus(0, FOCUSABLE_STATUS_DOWNLOADED);
            SaveFocusable();
            BroadCastUpdate(0, PVNM_ITEM_UPDATED);
            UnlinkFromDownloadedEpisodes(this);
        }
    }
}
