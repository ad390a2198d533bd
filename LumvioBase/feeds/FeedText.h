#pragma once

#include "LumvioBaseExport.h"

#include <QString>

class Tag;

// Text rules the feed record readers share.
class LUMVIOBASE_EXPORT FeedText {
public:
    // The five XML entities and numeric character references replaced by their
    // characters, once; nothing else changes ("+" and "%2F" stay as they are).
    static QString DecodeXmlEntities(const QString& text);

    // The text of an element that may hold markup (a title): its cleaned value when it
    // holds none, else the text of its pieces with white space runs made one blank.
    static QString ElementText(Tag* tag);
    // True with the markup inside the XHTML "div" that wraps an Atom text construct of
    // type "xhtml"; false for any other type (the caller reads it its own way).
    static bool XhtmlMarkup(Tag* tag, QString* markup);

    // An episode length in whole seconds from "h:m:s", "m:s" or plain seconds ("3723",
    // "3723.5"); false when the text is none of these or the length does not fit.
    static bool ParseDuration(const QString& text, int* seconds);
};
