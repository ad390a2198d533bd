#pragma once

#include "LumvioCtrlExport.h"
#include "MediaConstants.h"

#include <QString>
#include <memory>
#include <vector>

class CSoundCodec;
typedef struct _GstCaps GstCaps;
typedef struct _GstElement GstElement;

// Converts a sound file into another format with one of the system's audio encoders:
// decoder, converter and resampler, the encoder and, where the encoder's output fits a
// wave file, a wave writer.
class LUMVIOCTRL_EXPORT CSoundEncoder {
public:
    using HRESULT = MediaConstants::HRESULT;

    CSoundEncoder(); // lists the encoders
    virtual ~CSoundEncoder();
    CSoundEncoder(const CSoundEncoder&) = delete;
    CSoundEncoder& operator=(const CSoundEncoder&) = delete;

    int GetSize() const { return int(m_aCodecs.size()); }
    CSoundCodec* GetAt(int nIndex) const { return m_aCodecs.at(nIndex).get(); }

    // Encodes the source into the destination with the named encoder in its format of
    // that rate, byte rate and stereo flag. Runs to the end: 1 when the whole source was
    // encoded; 0 when no such encoder or format exists (nothing is built) or the run
    // failed, which the user is shown.
    int BuildGraph(const QString& sSource, const QString& sDestination, const QString& sCodec,
        quint32 nSamplesPerSec, quint32 nBytesPerSec, int bStereo);

    // The audio encoders of the system, each with its formats.
    void BuildCodecArray();
    static void BuildCodecArray(std::vector<std::unique_ptr<CSoundCodec>>* pCodecs);
    // Makes an element of the factory under the name and adds it to the pipeline.
    static HRESULT AddFilterByClsid(
        GstElement* pGraph, const QString& sName, const QString& sFactory, GstElement** ppFilter);
    // Sets the format on the caps filters that follow the element; 1 when the element's
    // source template accepts it on at least one of them.
    static int SetFilterFormat(GstCaps* pMediaType, GstElement* pFilter);

    GstElement* m_pGraph = nullptr; // the pipeline while BuildGraph runs

private:
    bool RunGraph(const QString& sDestination);

    std::vector<std::unique_ptr<CSoundCodec>> m_aCodecs;
};
