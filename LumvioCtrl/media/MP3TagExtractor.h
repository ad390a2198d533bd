#pragma once

#include "LumvioCtrlExport.h"

#include <QString>

// A tag frame, by the tag library's frame number (TIT2 47, TPE1 61, TALB 29, COMM 4,
// TCOM 31, TPUB 67, TLAN 50, TYER 80, WXXX 92, TCON 32).
enum ID3_FrameID : int {};

// The ID3 tag of one MP3 file: opened with Init, changed by the setters, written back
// when the extractor goes.
class LUMVIOCTRL_EXPORT MP3TagExtractor {
public:
    MP3TagExtractor();
    virtual ~MP3TagExtractor();
    MP3TagExtractor(const MP3TagExtractor&) = delete;
    MP3TagExtractor& operator=(const MP3TagExtractor&) = delete;

    // Nonzero when the file is open and its tag read; 0 when it cannot be opened.
    virtual int Init(QString path);
    // Writes the text into the frame, creating the frame unless the text is empty.
    virtual void SetTagString(ID3_FrameID frame, QString text);
    // Writes the genre frame.
    virtual void SetGenre(QString text);
};
