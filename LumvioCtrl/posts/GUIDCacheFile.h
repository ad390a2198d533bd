#pragma once

#include "LumvioCtrlExport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The text of a post store's GUID cache file: one line of tokens each followed by "|",
// a rewritten file starting with the header "#<capacity>#|", a "|" inside an entry
// written as "&pipe;". The file is UTF-8 with a byte order mark.
//
// The file may be cut short or damaged: any content reads, and a rewrite replaces the
// file as a whole so that a write cut short never leaves half a cache behind.
class LUMVIOCTRL_EXPORT GUIDCacheFile {
public:
    static constexpr int ByteOrderMarkSize = 3;

    struct Content {
        // The header's capacity; none without a usable header.
        std::optional<int> m_iCapacity;
        // The entries in file order, repeats included.
        QStringList m_aEntries;
        // The bytes are exactly what FormatRewrite writes for the header's capacity and
        // the entries, after the byte order mark: a rewrite of these would change nothing.
        bool m_bCanonical = false;
    };

    // The file's bytes, with or without the byte order mark. Tokens are cut at the "|"
    // bytes before they are decoded, so a damaged character never swallows a separator.
    // Only the first token can be the header: "#" and a decimal number, the closing "#"
    // optional. A negative number or one past 32 bits makes no header and no entry.
    static Content Parse(const QByteArray& bytes);
    // The same, each entry handed over in file order instead of kept in the content's list
    // (which stays empty).
    static Content Parse(const QByteArray& bytes, const std::function<void(QString&&)>& take);
    // The UTF-8 text of a rewrite (header and entries) and of an append (entries), without
    // the byte order mark.
    static QByteArray FormatRewrite(int capacity, const QStringList& entries);
    static QByteArray FormatAppend(const QStringList& entries);

    // The file's bytes; empty when it is missing or unreadable.
    static QByteArray Read(const QString& path);
    // Writes the mark and the text into a temporary file beside the path and renames it
    // over the path.
    static bool Rewrite(const QString& path, const QByteArray& text);
    // Deletes the file and a temporary file that a rewrite cut short left beside it.
    static void Remove(const QString& path);
    // Adds the text at the end (after a mark when the file is new or empty); a file that
    // does not end with "|" gets one first, so the first new entry is not glued to a token
    // cut short.
    static bool Append(const QString& path, const QByteArray& text);

    // Called after each successful rewrite or append with the path and the text written
    // (without the mark): a test stops the process there to see what a kill at that moment
    // leaves on disk. Null for none.
    using WrittenHook = void (*)(const QString& path, const QByteArray& text);
    static void SetWrittenHook(WrittenHook hook);
};
