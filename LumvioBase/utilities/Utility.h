#pragma once

#include "LumvioBaseExport.h"
#include "platform/OleDateTime.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

class Focusable;
class QPixmap;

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
    // attributes; everything active or unknown is removed. Links and images keep only
    // http, https and (links) mailto addresses; relative ones are resolved against the
    // post's own http(s) address, and dropped when it has none.
    static QString ValidateString(const QString& text, const QString& postAddress = QString());
    // Replaces the escapes "\00" + two hex digits by their character.
    static QString EncodeUnicode(const QString& text);
    // Wraps every occurrence of each word, outside tags and character references, in a
    // highlight span.
    static QString HighlightWords(const QString& text, const QStringList* words);

    // --- Text files and code pages (UtilityFiles.cpp) ---

    // One row of the charset table: a lower-case charset name and its Windows code page.
    struct CharsetCodePage {
        const char* m_szName;
        quint32 m_nCodePage;
    };
    // Ordered by code page, then name; the last entry (empty name, code page 0) ends it.
    static const CharsetCodePage CharsetCodePageTable[408];
    // The code page that text of unknown encoding is read with.
    static constexpr quint32 AnsiCodePage = 1252;
    static constexpr quint32 UTF8CodePage = 65001;

    // Writes the text as UTF-8. With overwrite clear the text is appended (a missing file
    // is created); the mark EF BB BF goes only at the start of a new or empty file.
    // Failures are not reported.
    static void SaveIntoFile_wUTF8(
        const QString& path, const QString& text, int overwrite, int withBOM);
    // The file's text with its encoding detected (UTF-8 mark, XML declaration, else the
    // ANSI code page); empty when the file cannot be opened.
    static QString ReadFileContent(const QString& path);
    // The file's text decoded as UTF-8; a leading mark stays as U+FEFF.
    static QString ReadFile_wUTF8(const QString& path);
    // The Windows code page of a charset name (lower-cased, not trimmed); 0 when unknown.
    static quint32 GetCodePage(const QString& charset);
    // Appends "mm:dd:yyyy:HH:MM : message" and a line feed to the log file.
    static void KeepLog(const QString& path, const QString& message);

    // The writer's encoder: a surrogate pair becomes one four-byte sequence, a lone
    // surrogate half its own three-byte sequence.
    static QByteArray EncodeUTF8(const QString& text);
    // The readers' decoder: accepts four-byte sequences and pairs of three-byte surrogate
    // sequences; stray bytes are skipped, a sequence cut short takes 0 for missing bytes.
    static QString DecodeUTF8(const QByteArray& bytes);
    // The iconv name that stands for a code page; null when iconv has no equivalent.
    static const char* GetIconvName(quint32 codePage);
    // Converts bytes in the code page to text; a sequence that cannot be converted
    // becomes U+FFFD. False (text untouched) when the code page has no converter.
    static bool ConvertFromCodePage(const QByteArray& bytes, quint32 codePage, QString& text);

    // --- System and window-side functions (UtilitySystem.cpp) ---

    // Plays a sound file once without waiting; a new sound replaces one still playing.
    // Nothing is reported, and a machine without a sound device plays nothing.
    static void PlaySoundFile(const QString& path);
    // The GStreamer element that sounds are sent to, as a launch description such as
    // "fakesink sync=true"; empty (the default) lets GStreamer choose the system's output.
    static void SetSoundSink(const QString& sinkDescription);
    static bool IsSoundPlaying();
    // Serves the messages waiting for the calling thread, then returns.
    static void PeekAndPump();
    // Cuts the image into images of the given width and the image's height; pixels of
    // the colour of its bottom-left pixel become transparent. 1 success, 0 failure.
    static int GetTrueColorImageList(
        QList<QPixmap>& imageList, const QString& imagePath, int width);
    // Pixels per logical inch across the screen; -1 when there is no screen.
    static int GetDPI();
    // Tests: the value GetDPI answers (0 restores the screen's).
    static void SetDPIForTesting(int dpi);
    // Free megabytes available to the user on the file system that holds the path; -1
    // when it cannot be queried.
    static int GetFreeDiskSpaceInMB(const QString& root);
    // 1 when the folder exists afterwards (every missing level created), 0 otherwise.
    static int ValidateFolderExistance(const QString& path);
    // Deletes the folder and everything below it without following symbolic links (a
    // link is removed, not its target). Refuses an empty path, a ".." step, a path that
    // is itself a link and, when insideFolder is given, a path not below that folder.
    // Nonzero on success, 0 on failure (what could not be deleted stays).
    static int DeleteDirectory(const QString& path, const QString& insideFolder = QString());
    static int IsDots(const QString& name);
    // The system's name and version; cached after the first non-empty answer.
    static QString GetOSVersion();

    // Keyboard-shortcut codes: modifier x 1000 + virtual-key code (KeyboardShortcutCode).
    static int GetKeyboardShortcut_inMOD(int code);
    static unsigned int GetVirtualKey(int code);
    static QString GetKeyboardShortcut_inString(int code);
    // The code kept in the older profile store for the command; -1 when none.
    static int GetKeyboardShortcut_wCommandID(int commandId);
    static void SetKeyboardShortcut(int, int) { }

    // Colour (0x00BBGGRR) of how long ago something happened, by minutes (-1 for never)
    // or by band number.
    static quint32 SelectActivityColor(long minutes, int shade1, int shade2);
    static quint32 SelectActivityLevelColor(int band, int shade1, int shade2);
    // Sorts records low..high (inclusive) in place by their receive date, or their
    // publication date when byPublication is set. Invalid dates come before all others.
    static void QuickSortFocusables_wDate(
        QList<Focusable*>& records, int low, int high, int ascending, int byPublication);
    // Sorts the records by the dates given for them (dates[i] is records[i]'s), in the
    // order QuickSortFocusables_wDate gives records of those dates.
    static void SortFocusablesByDates(
        QList<Focusable*>& records, std::vector<OleDateTime> dates, int ascending);
};
