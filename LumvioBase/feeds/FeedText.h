#pragma once

#include "LumvioBaseExport.h"

#include <QString>

// Text rules the feed record readers share.
class LUMVIOBASE_EXPORT FeedText {
public:
    // The five XML entities and numeric character references replaced by their
    // characters, once; nothing else changes ("+" and "%2F" stay as they are).
    static QString DecodeXmlEntities(const QString& text);

    // An episode length in whole seconds from "h:m:s", "m:s" or plain seconds ("3723",
    // "3723.5"); false when the text is none of these or the length does not fit.
    static bool ParseDuration(const QString& text, int* seconds);
};
