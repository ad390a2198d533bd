#include "media/MP3TagExtractor.h"

MP3TagExtractor::MP3TagExtractor() = default;

MP3TagExtractor::~MP3TagExtractor() = default;

// No tag library is wired in yet: no file opens, so no rule writes anything.
int MP3TagExtractor::Init(QString)
{
    return 0;
}

void MP3TagExtractor::SetTagString(ID3_FrameID, QString) { }

void MP3TagExtractor::SetGenre(QString) { }
