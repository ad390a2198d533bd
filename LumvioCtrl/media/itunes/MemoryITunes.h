#pragma once

#include "ITunesEventSinks.h"
#include "IiTunes.h"
#include "LumvioCtrlExport.h"

#include "platform/OleDateTime.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QRecursiveMutex>

// A track of the stand-in's library.
struct MemoryTrackData {
    qint32 nTrackID = 0; // given by MemoryITunes::AddTrack
    QString sName;
    QString sArtist;
    QString sComment;
    QString sGenre;
    QString sKindAsString;
    QString sAlbum;
    QString sComposer;
    QString sLocation; // the file AddFile was given
    qint32 nDuration = 0;
    qint32 nRating = 0;
    qint32 nPlayedCount = 0;
    qint32 nSize = 0;
    qint32 nBitRate = 0;
    qint32 nSampleRate = 0;
    OleDateTime dtDateAdded = OleDateTime::Invalid();
    OleDateTime dtPlayedDate = OleDateTime::Invalid();
};

// A playlist of the stand-in's library.
struct MemoryPlaylistData {
    qint32 nPlaylistID = 0; // given by MemoryITunes::AddPlaylist
    QString sName;
    qint32 nKind = ITunesConstants::ITPlaylistKindUser;
    bool bUser = true; // answers QueryUserPlaylist
    bool bSmart = false;
    bool bShared = false;
    QList<qint32> aTrackIDs;
};

// The application for tests: a library in memory (its library playlist first), results
// scripted per call, an AddFile that stays in progress for a set number of polls, and
// events raised on demand. Tests build and read the library from any thread while the code
// under test calls it on its own.
//
// Calls are named "Interface.Method" as the interfaces declare them ("IiTunes.UpdateIPod",
// "IITUserPlaylist.AddFile", "IITPlaylist.Delete", "IITTrack.SetRating",
// "IITTrackCollection.Item", ...); every call is counted under its name.
class LUMVIOCTRL_EXPORT MemoryITunes final : public IiTunes,
                                             public std::enable_shared_from_this<MemoryITunes> {
public:
    static constexpr const char* LibraryName = "Library";

    MemoryITunes();
    ~MemoryITunes() override;

    // The library.
    qint32 AddPlaylist(const QString& sName, bool bSmart = false);
    qint32 AddPlaylist(MemoryPlaylistData playlist);
    qint32 LibraryPlaylistID() const;
    // Adds a track to the library playlist and, unless it is that one, to the playlist.
    qint32 AddTrack(qint32 nPlaylistID, MemoryTrackData track);
    // Takes a playlist or track away as if another program did.
    void RemovePlaylist(qint32 nPlaylistID);
    void RemoveTrack(qint32 nTrackID);
    QList<MemoryPlaylistData> Playlists() const;
    MemoryPlaylistData Playlist(qint32 nPlaylistID) const; // nPlaylistID 0 when there is none
    MemoryTrackData Track(qint32 nTrackID) const; // nTrackID 0 when there is none

    // The next calls of that name return these results in turn: a failure changes nothing,
    // S_OK runs the call as usual; once they are used up, calls run as usual.
    void ScriptResults(const QString& sCall, const QList<ITunesConstants::HRESULT>& aResults);
    // AddFile's status reads InProgress 1 this many times (ITOperationStatus::PollsForever
    // for ever), then 0.
    void SetAddFilePolls(int nPolls);
    int CallCount(const QString& sCall) const;

    // Events, each delivered on the thread that advised the sink.
    void RaiseEvent(int nDispID);
    int SinkCount() const;
    // While disconnected, CheckConnection answers 0, raising OnQuittingEvent the first time.
    void SetConnected(bool bConnected);

    ITunesConstants::HRESULT LibrarySource(std::shared_ptr<IITSource>& pSource) override;
    ITunesConstants::HRESULT CreatePlaylist(
        const QString& sName, std::shared_ptr<IITPlaylist>& pPlaylist) override;
    ITunesConstants::HRESULT UpdateIPod() override;
    ITunesConstants::HRESULT Advise(IiTunesEvents* pSink, quint32& dwCookie) override;
    ITunesConstants::HRESULT Unadvise(quint32 dwCookie) override;
    int CheckConnection() override;

private:
    friend class MemoryPlaylist;
    friend class MemoryTrack;

    // Counts the call and takes its next scripted result (S_OK when none).
    ITunesConstants::HRESULT Enter(const char* pCall);
    MemoryPlaylistData* FindPlaylist(qint32 nPlaylistID);
    MemoryTrackData* FindTrack(qint32 nTrackID);
    qint32 PlaylistIndex(qint32 nPlaylistID) const;

    mutable QRecursiveMutex m_lock; // the library
    QList<MemoryPlaylistData> m_aPlaylists;
    QMap<qint32, MemoryTrackData> m_mTracks;
    qint32 m_nNextID = ITunesConstants::FirstObjectID;
    int m_nAddFilePolls = 0;
    bool m_bConnected = true;
    bool m_bQuitRaised = false;

    mutable QMutex m_scriptLock;
    QHash<QString, QList<ITunesConstants::HRESULT>> m_mScripts;
    QHash<QString, int> m_mCalls;

    ITunesEventSinks m_sinks;
};
