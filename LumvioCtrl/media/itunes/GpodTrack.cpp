/*
 * Reads and edits one iPod track through libgpod. The public getters and setters mostly pass a
 * field pointer or a small reading function to a few shared helpers, which look the track up by
 * its ID, answer ITUNES_E_OBJECTDELETED if it is gone, and convert the value. Text edits go
 * through the device's ChangeText, number edits through Change with the edit and its reverse.
 * Delete is the one method that also looks up the playlist, since it edits the playlist's members
 * and not the track.
 */
#include "GpodTrack.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

using namespace ITunesConstants;

namespace {

// Brings a wider or unsigned value into the range 0 to 2147483647: a size of 3000000000 bytes
// reads as 2147483647 instead of turning negative, and -5 reads as 0.
qint32 Clamped(qint64 nValue)
{
    return qint32(std::clamp<qint64>(nValue, 0, std::numeric_limits<qint32>::max()));
}

} // namespace

GpodTrack::GpodTrack(std::shared_ptr<GpodDevice> pDevice, qint32 nTrackID, qint32 nPlaylistID)
    : m_pDevice(std::move(pDevice))
    , m_nTrackID(nTrackID)
    , m_nPlaylistID(nPlaylistID)
{
}

HRESULT GpodTrack::ReadText(TextField field, QString& sText) const
{
    sText.clear();
    const Itdb_Track* pTrack = m_pDevice->Track(m_nTrackID);
    if (!pTrack)
        return ITUNES_E_OBJECTDELETED;
    // An unset field is null and reads as empty text with S_OK, so only the result code tells it
    // from a deleted track.
    sText = QString::fromUtf8(pTrack->*field);
    return S_OK;
}

HRESULT GpodTrack::WriteText(TextField field, const QString& sText)
{
    Itdb_Track* pTrack = m_pDevice->Track(m_nTrackID);
    if (!pTrack)
        return ITUNES_E_OBJECTDELETED;
    return m_pDevice->ChangeText(pTrack->*field, sText, true);
}

// Takes a function and not a field pointer because the number fields differ in type and Duration
// also converts its value. The lambdas passed in must capture nothing, or they would not convert
// to a function pointer.
HRESULT GpodTrack::ReadNumber(qint64 (*read)(const Itdb_Track&), qint32& nValue) const
{
    nValue = 0;
    const Itdb_Track* pTrack = m_pDevice->Track(m_nTrackID);
    if (!pTrack)
        return ITUNES_E_OBJECTDELETED;
    nValue = Clamped(read(*pTrack));
    return S_OK;
}

HRESULT GpodTrack::WriteCount(CountField field, qint32 nValue)
{
    Itdb_Track* pTrack = m_pDevice->Track(m_nTrackID);
    if (!pTrack)
        return ITUNES_E_OBJECTDELETED;
    // Must come before the casts below, which would turn -1 into 4294967295.
    if (nValue < 0)
        return E_INVALIDARG;
    const guint32 nOld = pTrack->*field;
    // An equal value counts as done and saves a write to the device.
    if (nOld == guint32(nValue))
        return S_OK;
    return m_pDevice->Change(
        [&] { pTrack->*field = guint32(nValue); }, [&] { pTrack->*field = nOld; });
}

HRESULT GpodTrack::ReadDate(time_t Itdb_Track::*field, OleDateTime& dtValue) const
{
    dtValue = OleDateTime::Invalid();
    const Itdb_Track* pTrack = m_pDevice->Track(m_nTrackID);
    if (!pTrack)
        return ITUNES_E_OBJECTDELETED;
    if (pTrack->*field == 0)
        return S_OK; // never: no date
    // The field holds seconds since 1970 in UTC, while the result carries local calendar parts
    // without a time zone.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(pTrack->*field)).toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    dtValue = OleDateTime(
        date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
    return S_OK;
}

HRESULT GpodTrack::Name(QString& sText)
{
    return ReadText(&Itdb_Track::title, sText);
}

HRESULT GpodTrack::SetName(const QString& sText)
{
    return WriteText(&Itdb_Track::title, sText);
}

HRESULT GpodTrack::Artist(QString& sText)
{
    return ReadText(&Itdb_Track::artist, sText);
}

HRESULT GpodTrack::SetArtist(const QString& sText)
{
    return WriteText(&Itdb_Track::artist, sText);
}

HRESULT GpodTrack::Comment(QString& sText)
{
    return ReadText(&Itdb_Track::comment, sText);
}

HRESULT GpodTrack::SetComment(const QString& sText)
{
    return WriteText(&Itdb_Track::comment, sText);
}

HRESULT GpodTrack::Genre(QString& sText)
{
    return ReadText(&Itdb_Track::genre, sText);
}

HRESULT GpodTrack::SetGenre(const QString& sText)
{
    return WriteText(&Itdb_Track::genre, sText);
}

HRESULT GpodTrack::Album(QString& sText)
{
    return ReadText(&Itdb_Track::album, sText);
}

HRESULT GpodTrack::SetAlbum(const QString& sText)
{
    return WriteText(&Itdb_Track::album, sText);
}

HRESULT GpodTrack::Composer(QString& sText)
{
    return ReadText(&Itdb_Track::composer, sText);
}

HRESULT GpodTrack::SetComposer(const QString& sText)
{
    return WriteText(&Itdb_Track::composer, sText);
}

HRESULT GpodTrack::KindAsString(QString& sText)
{
    return ReadText(&Itdb_Track::filetype, sText);
}

HRESULT GpodTrack::Duration(qint32& nValue)
{
    // Whole seconds, with the rest cut off: 215900 ms reads as 215.
    return ReadNumber(
        [](const Itdb_Track& track) { return qint64(track.tracklen) / MillisecondsPerSecond; },
        nValue);
}

HRESULT GpodTrack::Rating(qint32& nValue)
{
    return ReadNumber([](const Itdb_Track& track) { return qint64(track.rating); }, nValue);
}

HRESULT GpodTrack::SetRating(qint32 nValue)
{
    // Only the upper limit is checked here, before any lookup; WriteCount refuses negative values.
    // Values between full stars, such as 50, are accepted.
    if (nValue > RatingMaximum)
        return E_INVALIDARG;
    return WriteCount(&Itdb_Track::rating, nValue);
}

HRESULT GpodTrack::PlayedCount(qint32& nValue)
{
    return ReadNumber([](const Itdb_Track& track) { return qint64(track.playcount); }, nValue);
}

HRESULT GpodTrack::SetPlayedCount(qint32 nValue)
{
    return WriteCount(&Itdb_Track::playcount, nValue);
}

HRESULT GpodTrack::Size(qint32& nValue)
{
    return ReadNumber([](const Itdb_Track& track) { return qint64(track.size); }, nValue);
}

HRESULT GpodTrack::BitRate(qint32& nValue)
{
    return ReadNumber([](const Itdb_Track& track) { return qint64(track.bitrate); }, nValue);
}

HRESULT GpodTrack::SampleRate(qint32& nValue)
{
    return ReadNumber([](const Itdb_Track& track) { return qint64(track.samplerate); }, nValue);
}

HRESULT GpodTrack::trackID(qint32& nValue)
{
    nValue = 0;
    if (!m_pDevice->Track(m_nTrackID))
        return ITUNES_E_OBJECTDELETED;
    // Answered only while the track exists; otherwise the caller gets 0, which is never an ID.
    nValue = m_nTrackID;
    return S_OK;
}

HRESULT GpodTrack::playlistID(qint32& nValue)
{
    nValue = 0;
    if (!m_pDevice->Track(m_nTrackID))
        return ITUNES_E_OBJECTDELETED;
    nValue = m_nPlaylistID;
    return S_OK;
}

HRESULT GpodTrack::DateAdded(OleDateTime& dtValue)
{
    return ReadDate(&Itdb_Track::time_added, dtValue);
}

HRESULT GpodTrack::PlayedDate(OleDateTime& dtValue)
{
    return ReadDate(&Itdb_Track::time_played, dtValue);
}

HRESULT GpodTrack::Delete()
{
    Itdb_Playlist* pPlaylist = m_pDevice->Playlist(m_nPlaylistID);
    Itdb_Track* pTrack = m_pDevice->Track(m_nTrackID);
    if (!pPlaylist || !pTrack)
        return ITUNES_E_OBJECTDELETED;
    // Serves two ends: a negative position means the track is no longer in this playlist, and
    // otherwise it is where the reverse step puts the track back.
    const gint nPosition = g_list_index(pPlaylist->members, pTrack);
    if (nPosition < 0)
        return ITUNES_E_OBJECTDELETED;
    // Every track must stay in the library, and a smart playlist follows its rules only.
    if (itdb_playlist_is_mpl(pPlaylist) || pPlaylist->is_spl)
        return ITUNES_E_OBJECTLOCKED;
    // Only the membership goes; the track stays in the library and its file on the device.
    return m_pDevice->Change([&] { itdb_playlist_remove_track(pPlaylist, pTrack); },
        [&] { itdb_playlist_add_track(pPlaylist, pTrack, nPosition); });
}
