#pragma once

#include "LumvioBaseExport.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

// Static text, file, code-page and system functions used everywhere. Each group is
// implemented in a source file of its own (UtilityText.cpp, UtilitySanitiser.cpp,
// UtilityFiles.cpp, UtilitySystem.cpp).
class LUMVIOBASE_EXPORT Utility {
public:
    Utility() = default;
    ~Utility() = default;

    // --- Text, number and file-name functions (UtilityText.cpp) ---

    // Adds the name=value pairs after the first "?" (or of the whole text when it has no
    // "?" but an "="); values are URL-decoded with "+" as a blank; later names win.
    static void InterpretParams(const QString& text, QMap<QString, QString>* params);
    static int IsValidWebAddress(const QString& text);
    static QString Int2ByteSize(qint64 bytes);
    static QString Int2Duration(qint64 seconds);
    // Line breaks and tabs become blanks, runs of blanks one blank, trailing white space goes.
    static QString ClearWhiteSpaces(const QString& text);
    // The lower-case text after the last "." of the text cut at its first "?".
    static QString GetFileExtension(const QString& path);
    static int IsImageFile(const QString& path);
    static int IsNotPlayableFile(const QString& path);
    // Reversible scrambling of a stored text; it keeps the text out of plain sight only.
    static QString EncriptString(const QString& text);
    static QString DecriptString(const QString& text);
    static int IsStringEncripted(const QString& text);
    static int EncriptChar(int c, int key);
    static int DecriptChar(int c, int key);

    // --- Post text sanitiser (UtilitySanitiser.cpp) ---

    // The HTML of a post reduced to text and a fixed set of harmless elements and
    // attributes; everything active or unknown is removed.
    static QString ValidateString(const QString& text);
    // Replaces the escapes "\00" + two hex digits by their character.
    static QString EncodeUnicode(const QString& text);
    // Wraps every occurrence of each word, outside tags, in a highlight span.
    static QString HighlightWords(const QString& text, const QStringList* words);

    // --- Text files and code pages (UtilityFiles.cpp) ---

    // --- System and window-side functions (UtilitySystem.cpp) ---
};
