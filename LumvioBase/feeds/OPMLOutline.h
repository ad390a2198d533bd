#pragma once

#include "LumvioBaseExport.h"

#include <QList>
#include <QString>

// One "outline" element of an OPML document: a feed or a folder of further outlines.
class LUMVIOBASE_EXPORT OPMLOutline {
public:
    OPMLOutline() = default;
    ~OPMLOutline();
    OPMLOutline(const OPMLOutline&) = delete;
    OPMLOutline& operator=(const OPMLOutline&) = delete;

    QList<OPMLOutline*> m_aChildren; // owned, in document order
    QString m_sText;
    QString m_sDescription;
    QString m_sHtmlUrl;
    QString m_sXmlUrl;
    QString m_sLanguage;
    QString m_sType;
    QString m_sVersion;
    QString m_sTitle; // read, never written
    QString m_sBloglinesSubID; // read, never written
    OPMLOutline* m_pParent = nullptr;
};
