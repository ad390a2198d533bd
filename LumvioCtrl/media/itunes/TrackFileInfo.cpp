/*
 * Fills a TrackFileInfo from one media file. Read runs the GStreamer pass first and, for a file
 * with the suffix mp3, lets ReadMp3 write over its results. That order matters, because ReadMp3
 * compares its own length with the duration already found. Either pass may give up early and leave
 * the fields as they were, and the title is filled from the file name last, when both have had
 * their chance.
 */
#include "TrackFileInfo.h"

#include "ITunesConstants.h"
#include "media/MP3TagExtractor.h"

#include <QFileInfo>
#include <QUrl>

#include <limits>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

using namespace ITunesConstants;

namespace {

// The discovery below blocks its caller, so this bounds the wait for one file.
constexpr GstClockTime DiscoverTimeout = 30 * GST_SECOND;

// Gives an empty string for a null list or an absent tag. GStreamer hands out a copy of the text,
// which has to be freed here.
QString TagText(const GstTagList* pTags, const char* pName)
{
    gchar* pValue = nullptr;
    if (!pTags || !gst_tag_list_get_string(pTags, pName, &pValue))
        return QString();
    const QString sValue = QString::fromUtf8(pValue).trimmed();
    g_free(pValue);
    return sValue;
}

// Gives 0 for a null list or an absent tag. The tag is unsigned, so a value past the signed range
// is capped: 4294967295 becomes 2147483647, not -1.
qint32 TagNumber(const GstTagList* pTags, const char* pName)
{
    guint nValue = 0;
    if (!pTags || !gst_tag_list_get_uint(pTags, pName, &nValue))
        return 0;
    return qint32(qMin<guint>(nValue, guint(std::numeric_limits<qint32>::max())));
}

} // namespace

TrackFileInfo TrackFileInfo::Read(const QString& sPath)
{
    TrackFileInfo info;
    const QFileInfo file(sPath);
    // GStreamer measures the playing time to the millisecond; an MP3's own tag and header
    // give its texts and the rest.
    info.ReadDiscovered(sPath);
    if (file.suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0)
        info.ReadMp3(sPath);
    if (info.sTitle.isEmpty())
        info.sTitle = file.completeBaseName();
    return info;
}

// When Init fails, everything GStreamer found stays. When it succeeds, the texts, year and track
// number are replaced without a check for empty ones.
void TrackFileInfo::ReadMp3(const QString& sPath)
{
    MP3TagExtractor tags;
    if (!tags.Init(sPath))
        return;
    sTitle = tags.m_sTitle;
    sArtist = tags.m_sArtist;
    sAlbum = tags.m_sAlbum;
    sGenre = tags.m_sGenre;
    sComment = tags.m_sComment;
    sComposer = tags.m_sComposer;
    nYear = tags.m_nYear;
    nTrackNumber = tags.m_nTrack;
    // GStreamer guesses the length of a variable bit rate file without a summary frame
    // from its first frames; the header reader counted them. Where the two part, the
    // count is the better figure.
    const bool guessed = tags.m_nVBRBitrate > 0
        && qAbs(qint64(nDurationMs) / MillisecondsPerSecond - tags.m_nDuration) > 1;
    // With 200000 ms from GStreamer and 185 s counted in a variable bit rate file, the two differ
    // by 15 s and the result is 185000 ms. A difference of one second is put down to rounding and
    // keeps the finer figure.
    if (nDurationMs <= 0 || guessed)
        nDurationMs = tags.m_nDuration * MillisecondsPerSecond;
    nBitRateKbps = tags.m_nEffectiveBitrate / BitsPerKilobit;
    nSampleRate = tags.m_nFrequency;
}

void TrackFileInfo::ReadDiscovered(const QString& sPath)
{
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return;
    GstDiscoverer* pDiscoverer = gst_discoverer_new(DiscoverTimeout, nullptr);
    if (!pDiscoverer)
        return;
    // The discoverer takes a URI, not a path, so characters such as spaces must be
    // percent-encoded.
    const QByteArray aUri = QUrl::fromLocalFile(sPath).toEncoded();
    GstDiscovererInfo* pInfo = gst_discoverer_discover_uri(pDiscoverer, aUri.constData(), nullptr);
    g_object_unref(pDiscoverer);
    if (!pInfo)
        return;

    // The tag list belongs to pInfo: it is not freed here and must not be used after the final
    // unref.
    const GstTagList* pTags = gst_discoverer_info_get_tags(pInfo);
    sTitle = TagText(pTags, GST_TAG_TITLE);
    sArtist = TagText(pTags, GST_TAG_ARTIST);
    sAlbum = TagText(pTags, GST_TAG_ALBUM);
    sGenre = TagText(pTags, GST_TAG_GENRE);
    sComment = TagText(pTags, GST_TAG_COMMENT);
    sComposer = TagText(pTags, GST_TAG_COMPOSER);
    nTrackNumber = TagNumber(pTags, GST_TAG_TRACK_NUMBER);
    GstDateTime* pDate = nullptr;
    if (pTags && gst_tag_list_get_date_time(pTags, GST_TAG_DATE_TIME, &pDate) && pDate) {
        // A GStreamer date may lack its year, and nYear then keeps its value.
        if (gst_date_time_has_year(pDate))
            nYear = gst_date_time_get_year(pDate);
        gst_date_time_unref(pDate);
    }
    // Unknown when GStreamer could not tell it in time (a constant-rate MP3 under load).
    const GstClockTime duration = gst_discoverer_info_get_duration(pInfo);
    if (GST_CLOCK_TIME_IS_VALID(duration))
        nDurationMs = qint32(qMin<GstClockTime>(
            duration / GST_MSECOND, GstClockTime(std::numeric_limits<qint32>::max())));

    GList* pAudio = gst_discoverer_info_get_audio_streams(pInfo);
    // The first audio stream alone supplies the sample rate and bit rate.
    if (pAudio) {
        auto* pStream = GST_DISCOVERER_AUDIO_INFO(pAudio->data);
        nSampleRate = qint32(gst_discoverer_audio_info_get_sample_rate(pStream));
        guint nBits = gst_discoverer_audio_info_get_bitrate(pStream);
        // A bit rate of 0 means the stream does not tell it, so the maximum stands in.
        if (nBits == 0)
            nBits = gst_discoverer_audio_info_get_max_bitrate(pStream);
        nBitRateKbps = qint32(nBits / BitsPerKilobit);
    }
    gst_discoverer_stream_info_list_free(pAudio);
    GList* pVideo = gst_discoverer_info_get_video_streams(pInfo);
    bVideo = pVideo != nullptr;
    gst_discoverer_stream_info_list_free(pVideo);
    gst_discoverer_info_unref(pInfo);
}
