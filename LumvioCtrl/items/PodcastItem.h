#pragma once

#include "LumvioCtrlExport.h"
#include "framework/Focusable.h"

#include <QString>

#include <atomic>

class ABrixDB;
class BinItem;
class CLumvioMenu;

// One episode (record kind 50): a post of a feed with its media enclosure, kept in the
// post store of the bin or channel that received it.
class LUMVIOCTRL_EXPORT PodcastItem : public Focusable {
public:
    explicit PodcastItem(ABrixDB* database = nullptr);
    ~PodcastItem() override;

    // Plays the episode, or opens its page.
    int OpenFocusable() override;
    // The context menu at the point (client coordinates of the panel's window); 0 when
    // the panel has no window.
    int OpenFocusableProperties(QPoint point, IIPanel* panel, int flag, int ignored) override;
    int GetFocusableImage() override;
    int IsPostFocusable() override;
    QString GetFocusableTitle() override;
    // Writes to the enclosure's address or type forget the episode type worked out
    // from them (the web page check gives an episode its enclosure late).
    void SetValueStr(int position, const QString& value, int changed) override;
    void SetValue_wStr(int position, int kind, const QString& text) override;
    // A free episode with the values of this one and its episode type.
    Focusable* CreateCopyFocusable(int full) override;

    // The episode named by a located GUID "%d;%s" (store id, GUID); null when there is
    // none. No reference is taken.
    static PodcastItem* GetPodcastItem_wGUID(const QString& located);

    void SetEpisodeFileDeletable(int deletable);
    int IsEpisodeFileDeletable() const { return m_bFileDeletable; }
    QString GetAuthorName();
    QString GetEncodedContent();
    QString GetPostDescription();
    // Field 15, the record loaded first.
    QString GetEnclosureFilePath();
    int IsDownloadable();
    int IsPlayable();
    int IsAudioEpisode();
    int IsVideoEpisode();
    int GetEpisodeType();
    void DefineEpisodeType();
    int IsAssociatedWebPageAvailable();
    // Fills this episode from a parsed post, with the added status bits besides the post's;
    // 0 (nothing changed) for a record that is no post. With takeTexts, for a post that is
    // deleted next, its text values move over instead of being copied.
    int ConvertPost(Focusable* post, int addedStatus = 0, bool takeTexts = false);
    // ---- The downloaded file (PodcastItemFiles.cpp) ----
    // Field 21 names the file: "<bin id>:<name>" in that bin's folder ("0:<name>" in the
    // folder of partial downloads), or an older full path.
    // The name part of field 21; empty when there is none.
    QString GetSavedFileName();
    // The folder of the saved file; empty when there is none.
    QString GetSavedFilePath();
    // The full path of the downloaded file; empty when there is none.
    QString GetSavedFileFullPath();
    // The path a download of the enclosure into the owning bin's folder would get, and
    // its file name; empty when it cannot be formed.
    QString GetSupposedToBeSavedFileFullPath(QString& fileName);
    // The bin or channel whose post store holds the episode; null for none.
    BinItem* GetOwningBin();
    // Deletes the file (only a regular file inside the download folders; the record is
    // cleared either way) and clears the record: 1 when it did, 0 when it did nothing.
    virtual int DeletePodcastFile(int force, int quiet);
    // Files a finished download, or a file of another bin, into the owning bin's folder
    // under a free name; field 21 follows only a move that succeeded.
    virtual void MoveFinishedDownload();
    // Mends status, field 21 and the disk where they contradict each other.
    void CheckForErroneousCase(int checkDisk);

    // Builds the context menu of the episode as it stands now.
    void BuildContextMenu(CLumvioMenu* menu);
    // The "Add to My iPod" submenu, while iPod support is on and the iTunes controller
    // runs; the episode list's menu of several episodes carries it too.
    void AddIPodMenu(CLumvioMenu* menu);

private:
    void BuildEpisodeMenu(CLumvioMenu* menu, int status, bool playable);

    int m_bFileDeletable = 1;
    // Worked out on first use; any thread may ask or forget it.
    std::atomic<qint16> m_iEpisodeType = -1;
};

// The media-link test: 1 when the text ends with a media or torrent extension (no query
// is removed).
LUMVIOCTRL_EXPORT int IsPodcastFileURL(const QString& text);
