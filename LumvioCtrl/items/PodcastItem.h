#pragma once

#include "LumvioCtrlExport.h"
#include "framework/Focusable.h"

#include <QString>

class ABrixDB;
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
    // Fills this episode from a parsed post; 0 (nothing changed) for a record that is
    // no post.
    int ConvertPost(Focusable* post);
    // The full path of the downloaded file; empty when there is none.
    QString GetSavedFileFullPath();

    // Builds the context menu of the episode as it stands now.
    void BuildContextMenu(CLumvioMenu* menu);

private:
    void BuildEpisodeMenu(CLumvioMenu* menu, int status, bool playable);
    void AddIPodMenu(CLumvioMenu* menu);

    int m_bFileDeletable = 1;
    qint16 m_iEpisodeType = -1;
};

// The media-link test: 1 when the text ends with a media or torrent extension (no query
// is removed).
LUMVIOCTRL_EXPORT int IsPodcastFileURL(const QString& text);
