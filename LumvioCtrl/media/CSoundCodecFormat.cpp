/*
 * Reads rate, channel count and sample size from the first structure of the caps it owns and works
 * out the byte rate from the three. A value the caps do not give comes back as UnknownWord or
 * UnknownDWord, and one unknown value makes the byte rate unknown too.
 */
#include "CSoundCodecFormat.h"

#include "MediaConstants.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

using namespace MediaConstants;

namespace {

constexpr int BitsPerByte = 8;
constexpr int CompandedBits = 8; // A-law and mu-law samples

// Returns -1 for null caps, for caps without a structure to look into, and for a field that is
// absent or not an integer.
int IntField(GstCaps* caps, const char* name)
{
    int value = -1;
    if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps))
        return -1;
    if (!gst_structure_get_int(gst_caps_get_structure(caps, 0), name, &value))
        return -1;
    return value;
}

} // namespace

CSoundCodecFormat::CSoundCodecFormat(GstCaps* pMediaType)
    : m_pMediaType(pMediaType)
{
}

CSoundCodecFormat::~CSoundCodecFormat()
{
    if (m_pMediaType)
        gst_caps_unref(m_pMediaType);
}

quint16 CSoundCodecFormat::NumberOfChannels() const
{
    const int channels = IntField(m_pMediaType, "channels");
    return channels < 0 ? UnknownWord : quint16(channels);
}

quint32 CSoundCodecFormat::SamplesPerSecond() const
{
    const int rate = IntField(m_pMediaType, "rate");
    return rate < 0 ? UnknownDWord : quint32(rate);
}

quint16 CSoundCodecFormat::BitsPerSample() const
{
    if (!m_pMediaType || gst_caps_is_empty(m_pMediaType) || gst_caps_is_any(m_pMediaType))
        return UnknownWord;
    const GstStructure* s = gst_caps_get_structure(m_pMediaType, 0);
    if (gst_structure_has_name(s, "audio/x-alaw") || gst_structure_has_name(s, "audio/x-mulaw"))
        return CompandedBits;
    if (gst_structure_has_name(s, "audio/x-raw")) {
        const char* format = gst_structure_get_string(s, "format");
        const GstAudioFormat audioFormat
            = format ? gst_audio_format_from_string(format) : GST_AUDIO_FORMAT_UNKNOWN;
        // The width is the space a sample takes, not its precision: S24_32LE gives 32, not 24.
        if (audioFormat != GST_AUDIO_FORMAT_UNKNOWN)
            return quint16(GST_AUDIO_FORMAT_INFO_WIDTH(gst_audio_format_get_info(audioFormat)));
    }
    // Compressed formats such as audio/mpeg end here, so their byte rate is unknown as well.
    return UnknownWord;
}

quint32 CSoundCodecFormat::BytesPerSec() const
{
    const quint16 bits = BitsPerSample();
    const quint16 channels = NumberOfChannels();
    const quint32 rate = SamplesPerSecond();
    if (bits == UnknownWord || channels == UnknownWord || rate == UnknownDWord)
        return UnknownDWord;
    // 16-bit stereo at 44100 gives 44100 * 2 * 16 / 8 = 176400. The product is taken in 64 bits so
    // that it cannot wrap before the division.
    return quint32(quint64(rate) * channels * bits / BitsPerByte);
}
