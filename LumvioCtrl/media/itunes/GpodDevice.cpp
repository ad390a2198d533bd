/*
 * Reads an iPod's database through libgpod, gives its playlists and tracks ids for this
 * connection, and writes changes back. Change compares a hash of the database files with the one
 * from the last read or write, applies the change, writes, and then takes a new hash or undoes the
 * change. The ids lead to libgpod's own 64-bit ids rather than to pointers, so the id of a removed
 * object resolves to null. For tracks this relies on TrackAdded and TrackRemoving being called
 * with every change to the track list.
 */
#include "GpodDevice.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

using namespace ITunesConstants;

namespace {

// Takes over a string allocated by GLib: copies it and frees it. Null gives a null QString.
QString TakeString(gchar* pText)
{
    const QString sText = pText ? QString::fromUtf8(pText) : QString();
    g_free(pText);
    return sText;
}

QString DatabasePath(const QString& sRoot)
{
    return TakeString(itdb_get_itunesdb_path(QFile::encodeName(sRoot).constData()));
}

} // namespace

std::shared_ptr<GpodDevice> GpodDevice::Open(const QString& sRoot)
{
    // Volumes without a database are passed over here quietly; the warning below is for one that
    // does not parse.
    if (DatabasePath(sRoot).isEmpty())
        return nullptr;
    GError* pError = nullptr;
    Itdb_iTunesDB* pDB = itdb_parse(QFile::encodeName(sRoot).constData(), &pError);
    if (!pDB) {
        qWarning() << "iPod database at" << sRoot
                   << "does not read:" << (pError ? pError->message : "");
        g_clear_error(&pError);
        return nullptr;
    }
    g_clear_error(&pError);
    // The constructor is private, which std::make_shared could not call.
    return std::shared_ptr<GpodDevice>(new GpodDevice(pDB, sRoot));
}

GpodDevice::GpodDevice(Itdb_iTunesDB* pDB, const QString& sMountPoint)
    : m_pDB(pDB)
    , m_sMountPoint(sMountPoint)
{
    for (GList* pItem = m_pDB->tracks; pItem; pItem = pItem->next)
        TrackAdded(static_cast<Itdb_Track*>(pItem->data));
    m_aFingerprint = Fingerprint();
}

GpodDevice::~GpodDevice()
{
    // Frees the playlists and tracks as well, so pointers from Playlist and Track must not outlive
    // the device.
    itdb_free(m_pDB);
}

qint32 GpodDevice::PlaylistID(Itdb_Playlist* pPlaylist)
{
    const auto it = m_mPlaylistIDs.constFind(pPlaylist->id);
    if (it != m_mPlaylistIDs.cend())
        return *it;
    // Playlists and tracks draw on the same counter, so a playlist and a track never share an id.
    const qint32 nID = m_nNextID++;
    m_mPlaylistIDs.insert(pPlaylist->id, nID);
    m_mPlaylistsByID.insert(nID, pPlaylist->id);
    return nID;
}

qint32 GpodDevice::TrackID(Itdb_Track* pTrack)
{
    const auto it = m_mTrackIDs.constFind(pTrack->dbid);
    if (it != m_mTrackIDs.cend())
        return *it;
    const qint32 nID = m_nNextID++;
    m_mTrackIDs.insert(pTrack->dbid, nID);
    m_mTracksByID.insert(nID, pTrack->dbid);
    return nID;
}

Itdb_Playlist* GpodDevice::Playlist(qint32 nID) const
{
    const auto it = m_mPlaylistsByID.constFind(nID);
    if (it == m_mPlaylistsByID.cend())
        return nullptr;
    return itdb_playlist_by_id(m_pDB, *it);
}

Itdb_Track* GpodDevice::Track(qint32 nID) const
{
    const auto it = m_mTracksByID.constFind(nID);
    if (it == m_mTracksByID.cend())
        return nullptr;
    return m_mTracksByDbid.value(*it);
}

void GpodDevice::TrackAdded(Itdb_Track* pTrack)
{
    m_mTracksByDbid.insert(pTrack->dbid, pTrack);
}

void GpodDevice::TrackRemoving(Itdb_Track* pTrack)
{
    // Reads the dbid from the track, so it has to run before the track is freed.
    m_mTracksByDbid.remove(pTrack->dbid);
}

QByteArray GpodDevice::Fingerprint() const
{
    // The files libgpod reads the library from; a missing one counts as well.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray aRoot = QFile::encodeName(m_sMountPoint);
    for (gchar* pPath :
        { itdb_get_itunesdb_path(aRoot.constData()), itdb_get_itunescdb_path(aRoot.constData()) }) {
        const QString sPath = TakeString(pPath);
        QFile file(sPath);
        if (sPath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            // The marker keeps a missing file in the hash, so a database file that appears or
            // vanishes changes the result.
            hash.addData(QByteArrayView("-"));
            continue;
        }
        hash.addData(QFileInfo(sPath).fileName().toUtf8());
        if (!hash.addData(&file))
            return QByteArray(); // unreadable: matches nothing
    }
    return hash.result();
}

HRESULT GpodDevice::CheckUnchanged() const
{
    const QByteArray aNow = Fingerprint();
    // An empty hash means a file could not be read; it is refused even if the stored hash is empty
    // too.
    if (aNow.isEmpty() || aNow != m_aFingerprint) {
        qWarning() << "iPod database at" << m_sMountPoint
                   << "was changed by another program or is gone; not written";
        return E_FAIL;
    }
    return S_OK;
}

HRESULT GpodDevice::Change(const std::function<void()>& apply, const std::function<void()>& undo)
{
    const HRESULT hr = CheckUnchanged();
    if (Failed(hr))
        return hr;
    // Comes before the write because itdb_write stores what is in memory.
    apply();
    GError* pError = nullptr;
    if (!itdb_write(m_pDB, &pError)) {
        qWarning() << "iPod database at" << m_sMountPoint
                   << "not written:" << (pError ? pError->message : "");
        g_clear_error(&pError);
        undo();
        // A write that failed half-way may have left the files changed: later changes then
        // find them foreign and are refused rather than written over them.
        return E_FAIL;
    }
    // The write has changed the files, so without a new hash the next Change would take our own
    // write for a foreign one and refuse it.
    m_aFingerprint = Fingerprint();
    return S_OK;
}

HRESULT GpodDevice::ChangeText(gchar*& pField, const QString& sText, bool bNoneWhenEmpty)
{
    // A null field compares equal to an empty text, so clearing a field that has none writes
    // nothing.
    if (QString::fromUtf8(pField) == sText)
        return S_OK;
    gchar* pOld = pField;
    gchar* pNew
        = sText.isEmpty() && bNoneWhenEmpty ? nullptr : g_strdup(sText.toUtf8().constData());
    const HRESULT hr = Change([&] { pField = pNew; }, [&] { pField = pOld; });
    // Both strings stay allocated until the outcome is known; then the one that is not in the
    // field is freed.
    g_free(Succeeded(hr) ? pOld : pNew);
    return hr;
}

HRESULT GpodDevice::Flush() const
{
    // syncfs flushes the whole file system behind a descriptor, so opening the mount point's
    // directory is enough.
    const int fd = ::open(QFile::encodeName(m_sMountPoint).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return E_FAIL;
    const int result = ::syncfs(fd);
    ::close(fd);
    return result == 0 ? S_OK : E_FAIL;
}

bool GpodDevice::IsPresent(const QStringList& aRoots) const
{
    const QString sMine = QDir::cleanPath(m_sMountPoint);
    for (const QString& sRoot : aRoots) {
        // Cleaned paths let "/media/ipod/" match "/media/ipod".
        if (QDir::cleanPath(sRoot) == sMine)
            return !DatabasePath(m_sMountPoint).isEmpty();
    }
    return false;
}
