#pragma once

#include "ITunesConstants.h"

#include "platform/OleDateTime.h"

#include <QString>

// One track as read from one playlist. Every call returns a result code; a track that has
// left its playlist or the library answers ITUNES_E_OBJECTDELETED.
class IITTrack {
public:
    virtual ~IITTrack() = default;

    virtual ITunesConstants::HRESULT Name(QString& sText) = 0;
    virtual ITunesConstants::HRESULT SetName(const QString& sText) = 0;
    virtual ITunesConstants::HRESULT Artist(QString& sText) = 0;
    virtual ITunesConstants::HRESULT SetArtist(const QString& sText) = 0;
    virtual ITunesConstants::HRESULT Comment(QString& sText) = 0;
    virtual ITunesConstants::HRESULT SetComment(const QString& sText) = 0;
    virtual ITunesConstants::HRESULT Genre(QString& sText) = 0;
    virtual ITunesConstants::HRESULT SetGenre(const QString& sText) = 0;
    virtual ITunesConstants::HRESULT Album(QString& sText) = 0;
    virtual ITunesConstants::HRESULT SetAlbum(const QString& sText) = 0;
    virtual ITunesConstants::HRESULT Composer(QString& sText) = 0;
    virtual ITunesConstants::HRESULT SetComposer(const QString& sText) = 0;
    virtual ITunesConstants::HRESULT KindAsString(QString& sText) = 0;

    // Seconds.
    virtual ITunesConstants::HRESULT Duration(qint32& nValue) = 0;
    // 0 to 100, 20 per star.
    virtual ITunesConstants::HRESULT Rating(qint32& nValue) = 0;
    virtual ITunesConstants::HRESULT SetRating(qint32 nValue) = 0;
    virtual ITunesConstants::HRESULT PlayedCount(qint32& nValue) = 0;
    virtual ITunesConstants::HRESULT SetPlayedCount(qint32 nValue) = 0;
    // Bytes.
    virtual ITunesConstants::HRESULT Size(qint32& nValue) = 0;
    // kbit/s.
    virtual ITunesConstants::HRESULT BitRate(qint32& nValue) = 0;
    // Hz.
    virtual ITunesConstants::HRESULT SampleRate(qint32& nValue) = 0;
    virtual ITunesConstants::HRESULT trackID(qint32& nValue) = 0;
    // The playlist the track was read from.
    virtual ITunesConstants::HRESULT playlistID(qint32& nValue) = 0;
    // Invalid when the application has no such date.
    virtual ITunesConstants::HRESULT DateAdded(OleDateTime& dtValue) = 0;
    virtual ITunesConstants::HRESULT PlayedDate(OleDateTime& dtValue) = 0;

    // Takes the track out of the playlist it was read from.
    virtual ITunesConstants::HRESULT Delete() = 0;
};
