#pragma once

#include "ITunesConstants.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include <gpod/itdb.h>

// One mounted iPod's music database as libgpod read it, shared by the application and every
// object it hands out. It gives playlists and tracks the 32-bit ids this connection knows
// them by, and it writes every change at once, but never over a database that another
// program rewrote after it was read. Used on one thread.
class GpodDevice {
public:
    // The database of the volume at sRoot; null when the volume has none or it does not
    // parse. Nothing on the volume is written here.
    static std::shared_ptr<GpodDevice> Open(const QString& sRoot);
    ~GpodDevice();
    GpodDevice(const GpodDevice&) = delete;
    GpodDevice& operator=(const GpodDevice&) = delete;

    Itdb_iTunesDB* Database() const { return m_pDB; }
    const QString& MountPoint() const { return m_sMountPoint; }

    // The id of this connection for a playlist or track, given on first sight.
    qint32 PlaylistID(Itdb_Playlist* pPlaylist);
    qint32 TrackID(Itdb_Track* pTrack);
    // The playlist or track with that id while it is in the database, else null.
    Itdb_Playlist* Playlist(qint32 nID) const;
    Itdb_Track* Track(qint32 nID) const;

    // Keeps the track index in step with tracks added to or removed from the database.
    void TrackAdded(Itdb_Track* pTrack);
    void TrackRemoving(Itdb_Track* pTrack);

    // E_FAIL when the database on the device is no longer the one this connection read or
    // last wrote (another program rewrote it, or the device has gone).
    ITunesConstants::HRESULT CheckUnchanged() const;
    // Applies a change in memory and writes the database; when the device refuses it or the
    // write fails, undo takes the change back and the failure is returned.
    ITunesConstants::HRESULT Change(
        const std::function<void()>& apply, const std::function<void()>& undo);
    // Change of one libgpod text field; an empty text is stored as none when bNoneWhenEmpty.
    ITunesConstants::HRESULT ChangeText(gchar*& pField, const QString& sText, bool bNoneWhenEmpty);
    // Flushes the device's file system.
    ITunesConstants::HRESULT Flush() const;
    // Whether the volume is still among sRoots and still holds its database.
    bool IsPresent(const QStringList& aRoots) const;

private:
    GpodDevice(Itdb_iTunesDB* pDB, const QString& sMountPoint);
    QByteArray Fingerprint() const;

    Itdb_iTunesDB* m_pDB = nullptr;
    QString m_sMountPoint;
    QByteArray m_aFingerprint; // of the database files as read or last written
    qint32 m_nNextID = ITunesConstants::FirstObjectID;
    QHash<quint64, qint32> m_mPlaylistIDs; // libgpod id -> ours
    QHash<qint32, quint64> m_mPlaylistsByID;
    QHash<quint64, qint32> m_mTrackIDs; // libgpod dbid -> ours
    QHash<qint32, quint64> m_mTracksByID;
    QHash<quint64, Itdb_Track*> m_mTracksByDbid;
};
