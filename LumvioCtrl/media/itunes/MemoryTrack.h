/*
 * Declares an IITTrack whose methods hand each value back through a reference argument and return
 * an HRESULT. A track object stores no texts or numbers of the track itself, only the shared
 * library object and two ids. Access is the private helper that gives a function the
 * MemoryTrackData to read or change, so the outcome of a call and the work on the data meet in one
 * place.
 */
#pragma once

#include "IITTrack.h"

#include <functional>

class MemoryITunes;
struct MemoryTrackData;

// A track of MemoryITunes's library as read from one playlist.
class MemoryTrack final : public IITTrack {
public:
    MemoryTrack(std::shared_ptr<MemoryITunes> pApp, qint32 nTrackID, qint32 nPlaylistID);

    ITunesConstants::HRESULT Name(QString& sText) override;
    ITunesConstants::HRESULT SetName(const QString& sText) override;
    ITunesConstants::HRESULT Artist(QString& sText) override;
    ITunesConstants::HRESULT SetArtist(const QString& sText) override;
    ITunesConstants::HRESULT Comment(QString& sText) override;
    ITunesConstants::HRESULT SetComment(const QString& sText) override;
    ITunesConstants::HRESULT Genre(QString& sText) override;
    ITunesConstants::HRESULT SetGenre(const QString& sText) override;
    ITunesConstants::HRESULT Album(QString& sText) override;
    ITunesConstants::HRESULT SetAlbum(const QString& sText) override;
    ITunesConstants::HRESULT Composer(QString& sText) override;
    ITunesConstants::HRESULT SetComposer(const QString& sText) override;
    ITunesConstants::HRESULT KindAsString(QString& sText) override;
    ITunesConstants::HRESULT Duration(qint32& nValue) override;
    ITunesConstants::HRESULT Rating(qint32& nValue) override;
    ITunesConstants::HRESULT SetRating(qint32 nValue) override;
    ITunesConstants::HRESULT PlayedCount(qint32& nValue) override;
    ITunesConstants::HRESULT SetPlayedCount(qint32 nValue) override;
    // From here to PlayedDate the values can only be read through this class, as it declares no
    // setter for them.
    ITunesConstants::HRESULT Size(qint32& nValue) override;
    ITunesConstants::HRESULT BitRate(qint32& nValue) override;
    ITunesConstants::HRESULT SampleRate(qint32& nValue) override;
    ITunesConstants::HRESULT trackID(qint32& nValue) override;
    ITunesConstants::HRESULT playlistID(qint32& nValue) override;
    ITunesConstants::HRESULT DateAdded(OleDateTime& dtValue) override;
    ITunesConstants::HRESULT PlayedDate(OleDateTime& dtValue) override;
    ITunesConstants::HRESULT Delete() override;

private:
    // Counts the call, takes its scripted result and runs the access on the track's data.
    ITunesConstants::HRESULT Access(
        const char* pCall, const std::function<ITunesConstants::HRESULT(MemoryTrackData&)>& access);

    // Shared ownership keeps the library object alive for as long as a track object refers to it.
    std::shared_ptr<MemoryITunes> m_pApp;
    // An id and not a pointer to the data, so a track object holds no address that could go stale.
    qint32 m_nTrackID;
    qint32 m_nPlaylistID;
};
