#pragma once

#include "LumvioBaseExport.h"
#include "feeds/TagInterpreter.h"
#include "framework/Focusable.h"

#include <QList>
#include <QString>

class OPMLOutline;
class RSSContentParser;
class Tag;

// The head of an OPML document.
struct LUMVIOBASE_EXPORT OPMLHead {
    QString m_sTitle;
    QString m_sDateCreated;
    QString m_sDateModified;
    QString m_sOwnerName;
    QString m_sOwnerEmail;
};

// An OPML document in memory, read from a parsed tag tree or assembled for export and
// written as OPML 1.1 in UTF-8 with a byte-order mark. Never stored as a record.
class LUMVIOBASE_EXPORT OPML : public Focusable {
public:
    OPML();
    ~OPML() override;

    void SetHead(Tag* head, RSSContentParser* reader);
    // Appends the body's outlines to m_aOutlines.
    void SetBody(Tag* body, RSSContentParser* reader);
    // One outline with its subtree; the caller owns it.
    OPMLOutline* SetOutline(Tag* outline, RSSContentParser* reader);

    void Print(const QString& path);
    QString PrintOPMLHead();
    QString PrintOPMLOutline(OPMLOutline* outline, int level);

    // The document's texts in the format's entity form and back.
    static QString DecodeOPMLText(const QString& text);
    static QString EncodeOPMLText(const QString& text);

    QList<OPMLOutline*> m_aOutlines; // owned
    OPMLHead* m_pHead; // owned

    // OPML is read without handlers; the table stays empty.
    static TagInterpreterTable m_mOPMLTagInterpreters;
};
