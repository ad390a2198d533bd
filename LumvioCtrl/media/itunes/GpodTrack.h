/*
 * Declares the track object that GpodPlaylist hands out for its members and for added files. It
 * stores IDs and no libgpod pointers, so it can be kept while the library changes, and the private
 * helpers turn the track ID into a record on each call. The member pointer types let one helper
 * serve all fields of the same type.
 */
#pragma once

#include "GpodDevice.h"
#include "IITTrack.h"

// A device track as read from one of its playlists: the like-named libgpod track fields.
// Every change is written to the device before the call returns.
class GpodTrack final : public IITTrack {
public:
    // Looks nothing up, so an ID that no longer exists shows only in the result of a later call.
    GpodTrack(std::shared_ptr<GpodDevice> pDevice, qint32 nTrackID, qint32 nPlaylistID);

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
    // Accepts 0 to 100; other values answer E_INVALIDARG.
    ITunesConstants::HRESULT SetRating(qint32 nValue) override;
    ITunesConstants::HRESULT PlayedCount(qint32& nValue) override;
    ITunesConstants::HRESULT SetPlayedCount(qint32 nValue) override;
    ITunesConstants::HRESULT Size(qint32& nValue) override;
    ITunesConstants::HRESULT BitRate(qint32& nValue) override;
    ITunesConstants::HRESULT SampleRate(qint32& nValue) override;
    ITunesConstants::HRESULT trackID(qint32& nValue) override;
    ITunesConstants::HRESULT playlistID(qint32& nValue) override;
    ITunesConstants::HRESULT DateAdded(OleDateTime& dtValue) override;
    ITunesConstants::HRESULT PlayedDate(OleDateTime& dtValue) override;
    // Answers ITUNES_E_OBJECTLOCKED for the library and for smart playlists.
    ITunesConstants::HRESULT Delete() override;

private:
    using TextField = gchar* Itdb_Track::*;
    using CountField = guint32 Itdb_Track::*;
    ITunesConstants::HRESULT ReadText(TextField field, QString& sText) const;
    ITunesConstants::HRESULT WriteText(TextField field, const QString& sText);
    // The result is clamped to 0 and the largest qint32.
    ITunesConstants::HRESULT ReadNumber(qint64 (*read)(const Itdb_Track&), qint32& nValue) const;
    ITunesConstants::HRESULT WriteCount(CountField field, qint32 nValue);
    // A stored time of 0 gives an invalid date with S_OK.
    ITunesConstants::HRESULT ReadDate(time_t Itdb_Track::*field, OleDateTime& dtValue) const;

    // Shared ownership keeps the device object alive as long as a track refers to it.
    std::shared_ptr<GpodDevice> m_pDevice;
    qint32 m_nTrackID;
    qint32 m_nPlaylistID;
};
