/*
 * Answers the track interface for one track, known by its id and the playlist it was reached
 * through. Most methods pair Access, which counts the call, applies scripted results, locks the
 * library and finds the record, with a small callback from Get or Put that copies one member. The
 * record is shared by the playlists that list the track, so an edit made through one of them shows
 * in the others. Delete is the method that depends on which playlist the track came from.
 */
#include "MemoryTrack.h"

#include "MemoryITunes.h"

using namespace ITunesConstants;

MemoryTrack::MemoryTrack(std::shared_ptr<MemoryITunes> pApp, qint32 nTrackID, qint32 nPlaylistID)
    : m_pApp(std::move(pApp))
    , m_nTrackID(nTrackID)
    , m_nPlaylistID(nPlaylistID)
{
}

// The order matters: a scripted failure is returned before the track is looked up, and the lock is
// held until the callback is done, so the record cannot be removed from another thread meanwhile.
HRESULT MemoryTrack::Access(
    const char* pCall, const std::function<HRESULT(MemoryTrackData&)>& access)
{
    const HRESULT hr = m_pApp->Enter(pCall);
    if (Failed(hr))
        return hr;
    QMutexLocker locker(&m_pApp->m_lock);
    MemoryTrackData* pTrack = m_pApp->FindTrack(m_nTrackID);
    if (!pTrack)
        return ITUNES_E_OBJECTDELETED;
    return access(*pTrack);
}

namespace {

// Reads or writes one member of the track's data.
template <class T> auto Get(T MemoryTrackData::*member, T& value)
{
    // Runs while the argument for Access is being built, before the call is entered. A scripted
    // failure or a deleted track therefore leaves a default value, such as 0 or an empty string.
    value = T();
    // Capturing the output by reference is sound only because Access runs the callback before it
    // returns.
    return [member, &value](MemoryTrackData& track) {
        value = track.*member;
        return S_OK;
    };
}

template <class T> auto Put(T MemoryTrackData::*member, const T& value)
{
    // Captures a copy of the new value, so the callback does not depend on the caller's argument.
    return [member, value](MemoryTrackData& track) {
        track.*member = value;
        return S_OK;
    };
}

} // namespace

HRESULT MemoryTrack::Name(QString& sText)
{
    return Access("IITTrack.Name", Get(&MemoryTrackData::sName, sText));
}

HRESULT MemoryTrack::SetName(const QString& sText)
{
    return Access("IITTrack.SetName", Put(&MemoryTrackData::sName, sText));
}

HRESULT MemoryTrack::Artist(QString& sText)
{
    return Access("IITTrack.Artist", Get(&MemoryTrackData::sArtist, sText));
}

HRESULT MemoryTrack::SetArtist(const QString& sText)
{
    return Access("IITTrack.SetArtist", Put(&MemoryTrackData::sArtist, sText));
}

HRESULT MemoryTrack::Comment(QString& sText)
{
    return Access("IITTrack.Comment", Get(&MemoryTrackData::sComment, sText));
}

HRESULT MemoryTrack::SetComment(const QString& sText)
{
    return Access("IITTrack.SetComment", Put(&MemoryTrackData::sComment, sText));
}

HRESULT MemoryTrack::Genre(QString& sText)
{
    return Access("IITTrack.Genre", Get(&MemoryTrackData::sGenre, sText));
}

HRESULT MemoryTrack::SetGenre(const QString& sText)
{
    return Access("IITTrack.SetGenre", Put(&MemoryTrackData::sGenre, sText));
}

HRESULT MemoryTrack::Album(QString& sText)
{
    return Access("IITTrack.Album", Get(&MemoryTrackData::sAlbum, sText));
}

HRESULT MemoryTrack::SetAlbum(const QString& sText)
{
    return Access("IITTrack.SetAlbum", Put(&MemoryTrackData::sAlbum, sText));
}

HRESULT MemoryTrack::Composer(QString& sText)
{
    return Access("IITTrack.Composer", Get(&MemoryTrackData::sComposer, sText));
}

HRESULT MemoryTrack::SetComposer(const QString& sText)
{
    return Access("IITTrack.SetComposer", Put(&MemoryTrackData::sComposer, sText));
}

HRESULT MemoryTrack::KindAsString(QString& sText)
{
    return Access("IITTrack.KindAsString", Get(&MemoryTrackData::sKindAsString, sText));
}

HRESULT MemoryTrack::Duration(qint32& nValue)
{
    return Access("IITTrack.Duration", Get(&MemoryTrackData::nDuration, nValue));
}

HRESULT MemoryTrack::Rating(qint32& nValue)
{
    return Access("IITTrack.Rating", Get(&MemoryTrackData::nRating, nValue));
}

HRESULT MemoryTrack::SetRating(qint32 nValue)
{
    // Ratings run from 0 to RatingMaximum, both included. A bad one never reaches Access, so Enter
    // is called by hand to keep the count and use up a scripted result; that result is dropped and
    // E_INVALIDARG is returned, even for a deleted track.
    if (nValue < 0 || nValue > RatingMaximum) {
        m_pApp->Enter("IITTrack.SetRating");
        return E_INVALIDARG;
    }
    return Access("IITTrack.SetRating", Put(&MemoryTrackData::nRating, nValue));
}

HRESULT MemoryTrack::PlayedCount(qint32& nValue)
{
    return Access("IITTrack.PlayedCount", Get(&MemoryTrackData::nPlayedCount, nValue));
}

HRESULT MemoryTrack::SetPlayedCount(qint32 nValue)
{
    return Access("IITTrack.SetPlayedCount", Put(&MemoryTrackData::nPlayedCount, nValue));
}

HRESULT MemoryTrack::Size(qint32& nValue)
{
    return Access("IITTrack.Size", Get(&MemoryTrackData::nSize, nValue));
}

HRESULT MemoryTrack::BitRate(qint32& nValue)
{
    return Access("IITTrack.BitRate", Get(&MemoryTrackData::nBitRate, nValue));
}

HRESULT MemoryTrack::SampleRate(qint32& nValue)
{
    return Access("IITTrack.SampleRate", Get(&MemoryTrackData::nSampleRate, nValue));
}

HRESULT MemoryTrack::trackID(qint32& nValue)
{
    // Read from the record and not from m_nTrackID, so a deleted track fails here like in the
    // other getters.
    return Access("IITTrack.trackID", Get(&MemoryTrackData::nTrackID, nValue));
}

HRESULT MemoryTrack::playlistID(qint32& nValue)
{
    nValue = 0;
    const qint32 nPlaylistID = m_nPlaylistID;
    // The record holds no playlist id, as one track can be in several playlists, so the answer
    // comes from this handle. Access checks that the track still exists, not that the playlist
    // does.
    return Access("IITTrack.playlistID", [&](MemoryTrackData&) {
        nValue = nPlaylistID;
        return S_OK;
    });
}

HRESULT MemoryTrack::DateAdded(OleDateTime& dtValue)
{
    return Access("IITTrack.DateAdded", Get(&MemoryTrackData::dtDateAdded, dtValue));
}

HRESULT MemoryTrack::PlayedDate(OleDateTime& dtValue)
{
    // A track without a played date gives the Invalid value its record started with, and the call
    // still succeeds.
    return Access("IITTrack.PlayedDate", Get(&MemoryTrackData::dtPlayedDate, dtValue));
}

// Removal from an ordinary playlist leaves the record and the library entry in place, so this
// handle can still read the track. Removal from the library erases the record, and handles for the
// track then report it deleted.
HRESULT MemoryTrack::Delete()
{
    return Access("IITTrack.Delete", [this](MemoryTrackData&) {
        MemoryPlaylistData* pPlaylist = m_pApp->FindPlaylist(m_nPlaylistID);
        // The record may exist while this playlist no longer lists it: a second Delete through the
        // same handle ends here.
        if (!pPlaylist || !pPlaylist->aTrackIDs.contains(m_nTrackID))
            return ITUNES_E_OBJECTDELETED;
        // Tested before either removal, so a refused call changes nothing.
        if (pPlaylist->bSmart)
            return ITUNES_E_OBJECTLOCKED;
        // Out of the library means out of every playlist.
        if (pPlaylist->nKind == ITPlaylistKindLibrary)
            m_pApp->RemoveTrack(m_nTrackID);
        else
            pPlaylist->aTrackIDs.removeAll(m_nTrackID);
        return S_OK;
    });
}
