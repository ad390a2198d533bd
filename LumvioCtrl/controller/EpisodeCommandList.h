#pragma once

#include "LumvioCtrlExport.h"

#include <QList>
#include <QString>

// One record of the list of what to do with new or downloaded episodes of one file
// type. For new episodes the second field is the action number (0 none, 1 start the
// download, 2 add to the download list); for downloaded ones it is the export folder.
struct EpisodeCommandRecord {
    QString m_sFileType;
    QString m_sSecond;
    QString m_sCommand;
    int m_bAddToPlaylist = 0;

    bool operator==(const EpisodeCommandRecord&) const = default;
};

// The stored text of the per-type lists: records ending with "@", fields joined by "|".
// Text fields are escaped so that every value comes back as written: "|" and "@" as
// "&pipe;" and "&at;", an "&" that would read as one of those names as "&amp;", a value
// that is just "#" as "&#35;", and the empty value as "#". Reading undoes this in one
// pass, so lists written before "&amp;" existed read as they always did.
class LUMVIOCTRL_EXPORT EpisodeCommandList {
public:
    static QList<EpisodeCommandRecord> Decode(const QString& text);
    static QString Encode(const QList<EpisodeCommandRecord>& records);

    static QString EscapeField(const QString& value);
    static QString UnescapeField(const QString& field);

    // The stored form of a file type the user typed (trimmed, lower case, since paths
    // are looked up in lower case), or an empty text when it cannot be stored: it must
    // be "*." and a non-empty extension without blanks, separators, "&", "#", "*" or "?".
    static QString NormalizeFileType(const QString& typed);
};
