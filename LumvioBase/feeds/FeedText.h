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
    // Those and the named HTML references LumtekHTMLCtrl::DecodeString knows, each
    // decoded once: a reference that decoding gives ("&amp;lt;" gives "&lt;") stays.
    static QString DecodeReferencesOnce(const QString& text);

    // The text of an element that may hold markup (a title): its cleaned value when it
    // holds none, else the text of its pieces with white space runs made one blank.
    static QString ElementText(Tag* tag);
    // The value of an element that may hold HTML (a description, summary or content):
    // its value as written when it holds no element, else its inner markup as written,
    // text between the elements kept; text in Atom 0.3's base64 mode decoded.
    static QString MarkupValue(Tag* tag);
    // True with the decoded text when the element's text is in Atom 0.3's base64 mode.
    static bool Base64Text(Tag* tag, QString* text);
    // True when a GUID element names the item's page: a permalink (no "isPermaLink", or
    // "true") that is an http or https address.
    static bool IsPermalinkGUID(const Tag* tag, const QString& identity);

    // True with the markup inside the XHTML "div" that wraps an Atom text construct of
    // type "xhtml"; false for any other type (the caller reads it its own way).
    static bool XhtmlMarkup(Tag* tag, QString* markup);

    // An episode length in whole seconds from "h:m:s", "m:s" or plain seconds ("3723",
    // "3723.5"); false when the text is none of these or the length does not fit.
    static bool ParseDuration(const QString& text, int* seconds);
};
