#pragma once

#include "LumvioBaseExport.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Static functions for text that travels in URLs and in HTML: decoding link parameters
// and feed values, encoding query values, replacing entities, stripping markup and
// making the links of a page absolute.
class LUMVIOBASE_EXPORT LumtekHTMLCtrl {
public:
    LumtekHTMLCtrl() = default;
    LumtekHTMLCtrl(const LumtekHTMLCtrl&) { }
    LumtekHTMLCtrl& operator=(const LumtekHTMLCtrl&) { return *this; }
    virtual ~LumtekHTMLCtrl();

    // Basic entities, %XX escapes (a run of them read as UTF-8) and numeric references.
    static QString URLDecode(const QString& text, int plusAsSpace);
    // Letters and digits kept, a blank as "+", every other character as the %XX of its
    // UTF-8 bytes.
    static QString UrlEncode(const QString& text);
    // The named entities of the table and a fixed set of numeric references.
    static QString DecodeString(const QString& text);
    // The text outside "<" ... ">" sections; the last two arguments have no effect.
    static QString EscapeHTML(const QString& text, QStringList* tagsToKeep = nullptr, int flag = 0);
    static QString NormalizeHTML(const QString& text);
    static QString NormalizeLinks(const QString& html, const QString& pageAddress);
    static int GetNextLink(const QString& text, int length, int position, int* start, int* end);
    static int DoesLinkPointToDownloadableFile(const QString& link);
    static void InitializeLumtekHTML();

    static QMap<QString, int> m_mHTMLTags;
    static int m_bLumtekHTMLCtrlInitialized;
};
