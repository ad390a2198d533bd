#pragma once

#include "LumvioCtrlExport.h"

#include <QtGlobal>

typedef struct _GstCaps GstCaps;

// One output format an audio encoder offers: one sample rate and channel count of its
// source template, with byte rate and sample size where the format fixes them.
class LUMVIOCTRL_EXPORT CSoundCodecFormat {
public:
    // Takes over the fixed caps (may be null).
    explicit CSoundCodecFormat(GstCaps* pMediaType = nullptr);
    virtual ~CSoundCodecFormat();
    CSoundCodecFormat(const CSoundCodecFormat&) = delete;
    CSoundCodecFormat& operator=(const CSoundCodecFormat&) = delete;

    // All bits set where the format says nothing.
    quint16 NumberOfChannels() const;
    quint32 SamplesPerSecond() const;
    quint32 BytesPerSec() const;
    quint16 BitsPerSample() const;

    GstCaps* m_pMediaType;
};
