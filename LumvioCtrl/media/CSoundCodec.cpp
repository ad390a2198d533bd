/*
 * Turns the source pad templates of one encoder factory into a list of fixed formats.
 * BuildCodecFormatArray takes each caps structure of those templates and adds one
 * CSoundCodecFormat for each pair of rate and channel count that AllowedValues finds in it. The
 * formats own their caps, and the codec holds a reference to its factory for as long as it lives.
 */
#include "CSoundCodec.h"

#include "CSoundCodecFormat.h"

#include <gst/gst.h>

namespace {

// Rates offered where a template allows a range or says nothing.
constexpr int StandardRates[]
    = { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000 };
constexpr int MonoChannels = 1;
constexpr int StereoChannels = 2;

// The integers a field allows: its value, its list, or the candidates inside its range;
// the candidates when the field is missing.
std::vector<int> AllowedValues(
    const GstStructure* s, const char* name, const std::vector<int>& candidates)
{
    const GValue* value = gst_structure_get_value(s, name);
    if (!value)
        return candidates;
    std::vector<int> values;
    if (G_VALUE_HOLDS_INT(value)) {
        values.push_back(g_value_get_int(value));
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const GValue* item = gst_value_list_get_value(value, i);
            if (G_VALUE_HOLDS_INT(item))
                values.push_back(g_value_get_int(item));
        }
    } else if (GST_VALUE_HOLDS_INT_RANGE(value)) {
        const int low = gst_value_get_int_range_min(value);
        const int high = gst_value_get_int_range_max(value);
        // A range of 32000 to 48000 gives 32000, 44100 and 48000; a rate outside the candidates is
        // not offered from a range.
        for (int candidate : candidates) {
            if (candidate >= low && candidate <= high)
                values.push_back(candidate);
        }
    }
    // A field of another type leaves the list empty, and the structure then adds no format.
    return values;
}

} // namespace

CSoundCodec::CSoundCodec(GstElementFactory* pMoniker)
    : m_pMoniker(pMoniker)
{
    if (m_pMoniker)
        gst_object_ref(m_pMoniker);
}

CSoundCodec::~CSoundCodec()
{
    m_aFormats.clear();
    if (m_pMoniker)
        gst_object_unref(m_pMoniker);
}

// Appends without clearing the list first, so a second call would enter the formats twice.
void CSoundCodec::BuildCodecFormatArray()
{
    if (!m_pMoniker)
        return;
    const std::vector<int> rates(std::begin(StandardRates), std::end(StandardRates));
    const std::vector<int> channelCounts = { MonoChannels, StereoChannels };
    for (const GList* item = gst_element_factory_get_static_pad_templates(m_pMoniker); item;
         item = item->next) {
        auto* padTemplate = static_cast<GstStaticPadTemplate*>(item->data);
        if (padTemplate->direction != GST_PAD_SRC)
            continue;
        GstCaps* caps = gst_static_pad_template_get_caps(padTemplate);
        for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
            const GstStructure* s = gst_caps_get_structure(caps, i);
            for (int rate : AllowedValues(s, "rate", rates)) {
                for (int channels : AllowedValues(s, "channels", channelCounts)) {
                    // The structure belongs to caps, so each pair sets its values in a copy, which
                    // gst_caps_new_full takes over.
                    GstStructure* fixed = gst_structure_copy(s);
                    gst_structure_set(
                        fixed, "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT, channels, nullptr);
                    GstCaps* format = gst_caps_new_full(fixed, nullptr);
                    // Rate and channels are single values by now; fixating picks one value for
                    // whatever else is still open. The format object takes over the result.
                    format = gst_caps_fixate(format);
                    m_aFormats.push_back(std::make_unique<CSoundCodecFormat>(format));
                }
            }
        }
        gst_caps_unref(caps);
    }
}
