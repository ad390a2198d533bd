/*
 * Turns the bytes of files into text and text into bytes. Reading runs in stages: the bytes are
 * collected in chunks, the encoding is picked from a mark, else from an XML declaration looked up
 * in the charset table, else from the caller's fallback, and the bytes then go to the UTF-8
 * decoder or through iconv. Two tables drive this, one from charset names to code pages and one
 * from code pages to iconv names; a code page found in the first may have no row in the second.
 * Writing goes through the UTF-8 encoder, and the log is an append through that same writer.
 */
#include "utilities/Utility.h"
#include "utilities/XmlFileText.h"

#include <QDateTime>
#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {

// Also the end-of-file test of ReadChunks: a read that returns fewer bytes than this is taken as
// the last one.
constexpr qint64 ReadChunkSize = 10000;
const QByteArray Utf8Mark("\xEF\xBB\xBF");
constexpr char16_t ReplacementChar = 0xFFFD;

// Reads the file in chunks; each chunk counts up to its first NUL byte. False when the
// file cannot be opened.
bool ReadChunks(const QString& path, QByteArray& bytes, QByteArray& firstChunk)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool bFirst = true;
    // A file whose length is an exact multiple of the chunk size takes one more, empty read to end
    // the loop. An empty file gives two empty arrays and still counts as read.
    for (;;) {
        QByteArray chunk = file.read(ReadChunkSize);
        // The length is taken before the cut at a NUL byte; otherwise a full chunk with a NUL in
        // it would look like the last one and the rest of the file would be lost. With a NUL at
        // offset 4000 of a 25000-byte file, bytes 4000 to 9999 are dropped and reading goes on at
        // 10000.
        const qint64 nRead = chunk.size();
        const qsizetype nNul = chunk.indexOf('\0');
        if (nNul >= 0)
            chunk.truncate(nNul);
        bytes += chunk;
        if (bFirst)
            firstChunk = chunk;
        bFirst = false;
        if (nRead < ReadChunkSize)
            break;
    }
    return true;
}

// Finds the charset name by a plain byte search, without parsing the XML. In <?xml version="1.0"
// encoding="utf-8"?> the search stops behind the word encoding, skips the equals sign, steps over
// the quote and collects utf-8 up to the closing quote. An empty result means that no declaration
// was found.
QString DeclaredEncoding(const QByteArray& chunk)
{
    if (!chunk.contains("<?xml ") || !chunk.contains("encoding"))
        return QString();
    qsizetype i = chunk.indexOf("encoding") + 8;
    auto isQuote = [](char c) { return c == '"' || c == '\''; };
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    while (i < chunk.size() && !isQuote(chunk[i]) && !isLetter(chunk[i]))
        ++i;
    ++i; // the character that begins the name is not part of it
    // If no quote or letter followed, i is now beyond the end of the chunk; the size test in the
    // loop then fails at once and the name stays empty. The question mark is a second stop, for a
    // name whose closing quote is missing.
    QByteArray name;
    while (i < chunk.size() && !isQuote(chunk[i]) && chunk[i] != '?')
        name += chunk[i++];
    return QString::fromLatin1(name);
}

// One row from a Windows code page to the name iconv knows it by. GetIconvName searches the rows
// one by one, so their order carries no meaning, and several code pages may share a name, as 50220
// and 50221 do.
struct IconvName {
    quint32 nCodePage;
    const char* szName;
};

// Code pages of the charset table that glibc iconv can convert; the others have no
// equivalent there.
const IconvName IconvNames[] = {
    { 37, "IBM037" },
    { 437, "IBM437" },
    { 500, "IBM500" },
    { 708, "ASMO-708" },
    { 737, "CP737" },
    { 775, "IBM775" },
    { 850, "IBM850" },
    { 852, "IBM852" },
    { 855, "IBM855" },
    { 857, "IBM857" },
    { 858, "IBM858" },
    { 860, "IBM860" },
    { 861, "IBM861" },
    { 862, "IBM862" },
    { 863, "IBM863" },
    { 864, "IBM864" },
    { 865, "IBM865" },
    { 866, "IBM866" },
    { 869, "IBM869" },
    { 870, "IBM870" },
    { 874, "CP874" },
    { 875, "IBM875" },
    { 932, "CP932" },
    { 936, "GBK" },
    { 949, "CP949" },
    { 950, "BIG5" },
    { 1026, "IBM1026" },
    { 1047, "IBM1047" },
    { 1140, "IBM1140" },
    { 1141, "IBM1141" },
    { 1142, "IBM1142" },
    { 1143, "IBM1143" },
    { 1144, "IBM1144" },
    { 1145, "IBM1145" },
    { 1146, "IBM1146" },
    { 1147, "IBM1147" },
    { 1148, "IBM1148" },
    { 1149, "IBM1149" },
    { 1200, "UTF-16LE" },
    { 1201, "UTF-16BE" },
    { 1250, "CP1250" },
    { 1251, "CP1251" },
    { 1252, "CP1252" },
    { 1253, "CP1253" },
    { 1254, "CP1254" },
    { 1255, "CP1255" },
    { 1256, "CP1256" },
    { 1257, "CP1257" },
    { 1258, "CP1258" },
    { 1361, "JOHAB" },
    { 10000, "MACINTOSH" },
    { 10007, "MAC-CYRILLIC" },
    { 10017, "MACUKRAINIAN" },
    { 10029, "MAC-CENTRALEUROPE" },
    { 10079, "MAC-IS" },
    { 20106, "ISO646-DE" },
    { 20107, "ISO646-SE" },
    { 20108, "ISO646-NO" },
    { 20127, "ASCII" },
    { 20261, "T.61-8BIT" },
    { 20269, "ISO_6937" },
    { 20273, "IBM273" },
    { 20277, "IBM277" },
    { 20278, "IBM278" },
    { 20280, "IBM280" },
    { 20284, "IBM284" },
    { 20285, "IBM285" },
    { 20290, "IBM290" },
    { 20297, "IBM297" },
    { 20420, "IBM420" },
    { 20423, "IBM423" },
    { 20424, "IBM424" },
    { 20866, "KOI8-R" },
    { 20871, "IBM871" },
    { 20880, "IBM880" },
    { 20905, "IBM905" },
    { 20936, "GB2312" },
    { 20949, "EUC-KR" },
    { 21025, "IBM1025" },
    { 21866, "KOI8-U" },
    { 28591, "ISO-8859-1" },
    { 28592, "ISO-8859-2" },
    { 28593, "ISO-8859-3" },
    { 28594, "ISO-8859-4" },
    { 28595, "ISO-8859-5" },
    { 28596, "ISO-8859-6" },
    { 28597, "ISO-8859-7" },
    { 28598, "ISO-8859-8" },
    { 28599, "ISO-8859-9" },
    { 28603, "ISO-8859-13" },
    { 28605, "ISO-8859-15" },
    { 38598, "ISO-8859-8" },
    { 50220, "ISO-2022-JP" },
    { 50221, "ISO-2022-JP" },
    { 50225, "ISO-2022-KR" },
    { 50227, "ISO-2022-CN" },
    { 50930, "IBM930" },
    { 50933, "IBM933" },
    { 50935, "IBM935" },
    { 50937, "IBM937" },
    { 50939, "IBM939" },
    { 51932, "EUC-JP" },
    { 51936, "EUC-CN" },
    { 51949, "EUC-KR" },
    { 54936, "GB18030" },
    { 65000, "UTF-7" },
    { 65001, "UTF-8" },
};

} // namespace

// GetCodePage compares a lower-cased name with these rows exactly, so a name with a capital letter
// here would never be found. The closing row with the empty name is what ends that search and has
// to stay last. The row count is also written in the class declaration, so both change together. A
// code page listed here without an iconv name, such as 720, can be looked up but not converted.
const Utility::CharsetCodePage Utility::CharsetCodePageTable[408] = {
    { "cp037", 37 },
    { "csibm037", 37 },
    { "ebcdic-cp-ca", 37 },
    { "ebcdic-cp-nl", 37 },
    { "ebcdic-cp-us", 37 },
    { "ebcdic-cp-wt", 37 },
    { "ibm037", 37 },
    { "cp437", 437 },
    { "cspc8codepage437", 437 },
    { "ibm437", 437 },
    { "cp500", 500 },
    { "csibm500", 500 },
    { "ebcdic-cp-be", 500 },
    { "ebcdic-cp-ch", 500 },
    { "ibm500", 500 },
    { "asmo-708", 708 },
    { "dos-720", 720 },
    { "ibm737", 737 },
    { "ibm775", 775 },
    { "cp850", 850 },
    { "ibm850", 850 },
    { "cp852", 852 },
    { "ibm852", 852 },
    { "cp855", 855 },
    { "ibm855", 855 },
    { "cp857", 857 },
    { "ibm857", 857 },
    { "ccsid00858", 858 },
    { "cp00858", 858 },
    { "cp858", 858 },
    { "ibm00858", 858 },
    { "pc-multilingual-850+euro", 858 },
    { "cp860", 860 },
    { "ibm860", 860 },
    { "cp861", 861 },
    { "ibm861", 861 },
    { "cp862", 862 },
    { "dos-862", 862 },
    { "ibm862", 862 },
    { "cp863", 863 },
    { "ibm863", 863 },
    { "cp864", 864 },
    { "ibm864", 864 },
    { "cp865", 865 },
    { "ibm865", 865 },
    { "cp866", 866 },
    { "ibm866", 866 },
    { "cp869", 869 },
    { "ibm869", 869 },
    { "cp870", 870 },
    { "csibm870", 870 },
    { "ebcdic-cp-roece", 870 },
    { "ebcdic-cp-yu", 870 },
    { "ibm870", 870 },
    { "dos-874", 874 },
    { "iso-8859-11", 874 },
    { "tis-620", 874 },
    { "windows-874", 874 },
    { "cp875", 875 },
    { "csshiftjis", 932 },
    { "cswindows31j", 932 },
    { "ms_kanji", 932 },
    { "shift-jis", 932 },
    { "shift_jis", 932 },
    { "sjis", 932 },
    { "x-ms-cp932", 932 },
    { "x-sjis", 932 },
    { "chinese", 936 },
    { "cn-gb", 936 },
    { "csgb2312", 936 },
    { "csgb231280", 936 },
    { "csiso58gb231280", 936 },
    { "gb2312", 936 },
    { "gb2312-80", 936 },
    { "gb231280", 936 },
    { "gb_2312-80", 936 },
    { "gbk", 936 },
    { "iso-ir-58", 936 },
    { "csksc56011987", 949 },
    { "iso-ir-149", 949 },
    { "korean", 949 },
    { "ks-c-5601", 949 },
    { "ks-c5601", 949 },
    { "ks_c_5601", 949 },
    { "ks_c_5601-1987", 949 },
    { "ks_c_5601-1989", 949 },
    { "ks_c_5601_1987", 949 },
    { "ksc5601", 949 },
    { "ksc_5601", 949 },
    { "big5", 950 },
    { "big5-hkscs", 950 },
    { "cn-big5", 950 },
    { "csbig5", 950 },
    { "x-x-big5", 950 },
    { "cp1026", 1026 },
    { "csibm1026", 1026 },
    { "ibm1026", 1026 },
    { "ibm01047", 1047 },
    { "ccsid01140", 1140 },
    { "cp01140", 1140 },
    { "ebcdic-us-37+euro", 1140 },
    { "ibm01140", 1140 },
    { "ccsid01141", 1141 },
    { "cp01141", 1141 },
    { "ebcdic-de-273+euro", 1141 },
    { "ibm01141", 1141 },
    { "ccsid01142", 1142 },
    { "cp01142", 1142 },
    { "ebcdic-dk-277+euro", 1142 },
    { "ebcdic-no-277+euro", 1142 },
    { "ibm01142", 1142 },
    { "ccsid01143", 1143 },
    { "cp01143", 1143 },
    { "ebcdic-fi-278+euro", 1143 },
    { "ebcdic-se-278+euro", 1143 },
    { "ibm01143", 1143 },
    { "ccsid01144", 1144 },
    { "cp01144", 1144 },
    { "ebcdic-it-280+euro", 1144 },
    { "ibm01144", 1144 },
    { "ccsid01145", 1145 },
    { "cp01145", 1145 },
    { "ebcdic-es-284+euro", 1145 },
    { "ibm01145", 1145 },
    { "ccsid01146", 1146 },
    { "cp01146", 1146 },
    { "ebcdic-gb-285+euro", 1146 },
    { "ibm01146", 1146 },
    { "ccsid01147", 1147 },
    { "cp01147", 1147 },
    { "ebcdic-fr-297+euro", 1147 },
    { "ibm01147", 1147 },
    { "ccsid01148", 1148 },
    { "cp01148", 1148 },
    { "ebcdic-international-500+euro", 1148 },
    { "ibm01148", 1148 },
    { "ccsid01149", 1149 },
    { "cp01149", 1149 },
    { "ebcdic-is-871+euro", 1149 },
    { "ibm01149", 1149 },
    { "iso-10646-ucs-2", 1200 },
    { "ucs-2", 1200 },
    { "unicode", 1200 },
    { "utf-16", 1200 },
    { "utf-16le", 1200 },
    { "unicodefffe", 1201 },
    { "utf-16be", 1201 },
    { "windows-1250", 1250 },
    { "x-cp1250", 1250 },
    { "windows-1251", 1251 },
    { "x-cp1251", 1251 },
    { "windows-1252", 1252 },
    { "x-ansi", 1252 },
    { "windows-1253", 1253 },
    { "windows-1254", 1254 },
    { "windows-1255", 1255 },
    { "cp1256", 1256 },
    { "windows-1256", 1256 },
    { "windows-1257", 1257 },
    { "windows-1258", 1258 },
    { "johab", 1361 },
    { "macintosh", 10000 },
    { "x-mac-japanese", 10001 },
    { "x-mac-chinesetrad", 10002 },
    { "x-mac-korean", 10003 },
    { "x-mac-arabic", 10004 },
    { "x-mac-hebrew", 10005 },
    { "x-mac-greek", 10006 },
    { "x-mac-cyrillic", 10007 },
    { "x-mac-chinesesimp", 10008 },
    { "x-mac-romanian", 10010 },
    { "x-mac-ukrainian", 10017 },
    { "x-mac-thai", 10021 },
    { "x-mac-ce", 10029 },
    { "x-mac-icelandic", 10079 },
    { "x-mac-turkish", 10081 },
    { "x-mac-croatian", 10082 },
    { "x-chinese-cns", 20000 },
    { "x-cp20001", 20001 },
    { "x-chinese-eten", 20002 },
    { "x-cp20003", 20003 },
    { "x-cp20004", 20004 },
    { "x-cp20005", 20005 },
    { "irv", 20105 },
    { "x-ia5", 20105 },
    { "din_66003", 20106 },
    { "german", 20106 },
    { "x-ia5-german", 20106 },
    { "sen_850200_b", 20107 },
    { "swedish", 20107 },
    { "x-ia5-swedish", 20107 },
    { "norwegian", 20108 },
    { "ns_4551-1", 20108 },
    { "x-ia5-norwegian", 20108 },
    { "ansi_x3.4-1968", 20127 },
    { "ansi_x3.4-1986", 20127 },
    { "ascii", 20127 },
    { "cp367", 20127 },
    { "csascii", 20127 },
    { "ibm367", 20127 },
    { "iso-ir-6", 20127 },
    { "iso646-us", 20127 },
    { "iso_646.irv:1991", 20127 },
    { "us", 20127 },
    { "us-ascii", 20127 },
    { "x-cp20261", 20261 },
    { "x-cp20269", 20269 },
    { "cp273", 20273 },
    { "csibm273", 20273 },
    { "ibm273", 20273 },
    { "csibm277", 20277 },
    { "ebcdic-cp-dk", 20277 },
    { "ebcdic-cp-no", 20277 },
    { "ibm277", 20277 },
    { "cp278", 20278 },
    { "csibm278", 20278 },
    { "ebcdic-cp-fi", 20278 },
    { "ebcdic-cp-se", 20278 },
    { "ibm278", 20278 },
    { "cp280", 20280 },
    { "csibm280", 20280 },
    { "ebcdic-cp-it", 20280 },
    { "ibm280", 20280 },
    { "cp284", 20284 },
    { "csibm284", 20284 },
    { "ebcdic-cp-es", 20284 },
    { "ibm284", 20284 },
    { "cp285", 20285 },
    { "csibm285", 20285 },
    { "ebcdic-cp-gb", 20285 },
    { "ibm285", 20285 },
    { "cp290", 20290 },
    { "csibm290", 20290 },
    { "ebcdic-jp-kana", 20290 },
    { "ibm290", 20290 },
    { "cp297", 20297 },
    { "csibm297", 20297 },
    { "ebcdic-cp-fr", 20297 },
    { "ibm297", 20297 },
    { "cp420", 20420 },
    { "csibm420", 20420 },
    { "ebcdic-cp-ar1", 20420 },
    { "ibm420", 20420 },
    { "cp423", 20423 },
    { "csibm423", 20423 },
    { "ebcdic-cp-gr", 20423 },
    { "ibm423", 20423 },
    { "cp424", 20424 },
    { "csibm424", 20424 },
    { "ebcdic-cp-he", 20424 },
    { "ibm424", 20424 },
    { "x-ebcdic-koreanextended", 20833 },
    { "csibmthai", 20838 },
    { "ibm-thai", 20838 },
    { "cskoi8r", 20866 },
    { "koi", 20866 },
    { "koi8", 20866 },
    { "koi8-r", 20866 },
    { "koi8r", 20866 },
    { "cp871", 20871 },
    { "csibm871", 20871 },
    { "ebcdic-cp-is", 20871 },
    { "ibm871", 20871 },
    { "cp880", 20880 },
    { "csibm880", 20880 },
    { "ebcdic-cyrillic", 20880 },
    { "ibm880", 20880 },
    { "cp905", 20905 },
    { "csibm905", 20905 },
    { "ebcdic-cp-tr", 20905 },
    { "ibm905", 20905 },
    { "ccsid00924", 20924 },
    { "cp00924", 20924 },
    { "ebcdic-latin9--euro", 20924 },
    { "ibm00924", 20924 },
    { "x-cp20936", 20936 },
    { "x-cp20949", 20949 },
    { "cp1025", 21025 },
    { "x-cp21027", 21027 },
    { "koi8-ru", 21866 },
    { "koi8-u", 21866 },
    { "cp819", 28591 },
    { "csisolatin1", 28591 },
    { "ibm819", 28591 },
    { "iso-8859-1", 28591 },
    { "iso-ir-100", 28591 },
    { "iso8859-1", 28591 },
    { "iso_8859-1", 28591 },
    { "iso_8859-1:1987", 28591 },
    { "l1", 28591 },
    { "latin1", 28591 },
    { "csisolatin2", 28592 },
    { "iso-8859-2", 28592 },
    { "iso-ir-101", 28592 },
    { "iso8859-2", 28592 },
    { "iso_8859-2", 28592 },
    { "iso_8859-2:1987", 28592 },
    { "l2", 28592 },
    { "latin2", 28592 },
    { "csisolatin3", 28593 },
    { "iso-8859-3", 28593 },
    { "iso-ir-109", 28593 },
    { "iso_8859-3", 28593 },
    { "iso_8859-3:1988", 28593 },
    { "l3", 28593 },
    { "latin3", 28593 },
    { "csisolatin4", 28594 },
    { "iso-8859-4", 28594 },
    { "iso-ir-110", 28594 },
    { "iso_8859-4", 28594 },
    { "iso_8859-4:1988", 28594 },
    { "l4", 28594 },
    { "latin4", 28594 },
    { "csisolatincyrillic", 28595 },
    { "cyrillic", 28595 },
    { "iso-8859-5", 28595 },
    { "iso-ir-144", 28595 },
    { "iso_8859-5", 28595 },
    { "iso_8859-5:1988", 28595 },
    { "arabic", 28596 },
    { "csisolatinarabic", 28596 },
    { "ecma-114", 28596 },
    { "iso-8859-6", 28596 },
    { "iso-ir-127", 28596 },
    { "iso_8859-6", 28596 },
    { "iso_8859-6:1987", 28596 },
    { "csisolatingreek", 28597 },
    { "ecma-118", 28597 },
    { "elot_928", 28597 },
    { "greek", 28597 },
    { "greek8", 28597 },
    { "iso-8859-7", 28597 },
    { "iso-ir-126", 28597 },
    { "iso_8859-7", 28597 },
    { "iso_8859-7:1987", 28597 },
    { "csisolatinhebrew", 28598 },
    { "hebrew", 28598 },
    { "iso-8859-8", 28598 },
    { "iso-ir-138", 28598 },
    { "iso_8859-8", 28598 },
    { "iso_8859-8:1988", 28598 },
    { "logical", 28598 },
    { "visual", 28598 },
    { "csisolatin5", 28599 },
    { "iso-8859-9", 28599 },
    { "iso-ir-148", 28599 },
    { "iso_8859-9", 28599 },
    { "iso_8859-9:1989", 28599 },
    { "l5", 28599 },
    { "latin5", 28599 },
    { "iso-8859-13", 28603 },
    { "csisolatin9", 28605 },
    { "iso-8859-15", 28605 },
    { "iso_8859-15", 28605 },
    { "l9", 28605 },
    { "latin9", 28605 },
    { "x-europa", 29001 },
    { "iso-8859-8-i", 38598 },
    { "iso-2022-jp", 50220 },
    { "csiso2022jp", 50221 },
    { "csiso2022kr", 50225 },
    { "iso-2022-kr", 50225 },
    { "iso-2022-kr-7", 50225 },
    { "iso-2022-kr-7bit", 50225 },
    { "cp50227", 50227 },
    { "x-cp50227", 50227 },
    { "cp930", 50930 },
    { "x-ebcdic-japaneseanduscanada", 50931 },
    { "cp933", 50933 },
    { "cp935", 50935 },
    { "cp937", 50937 },
    { "cp939", 50939 },
    { "cseucpkdfmtjapanese", 51932 },
    { "euc-jp", 51932 },
    { "extended_unix_code_packed_format_for_japanese", 51932 },
    { "iso-2022-jpeuc", 51932 },
    { "x-euc", 51932 },
    { "x-euc-jp", 51932 },
    { "euc-cn", 51936 },
    { "x-euc-cn", 51936 },
    { "cseuckr", 51949 },
    { "euc-kr", 51949 },
    { "iso-2022-kr-8", 51949 },
    { "iso-2022-kr-8bit", 51949 },
    { "hz-gb-2312", 52936 },
    { "gb18030", 54936 },
    { "x-iscii-de", 57002 },
    { "x-iscii-be", 57003 },
    { "x-iscii-ta", 57004 },
    { "x-iscii-te", 57005 },
    { "x-iscii-as", 57006 },
    { "x-iscii-or", 57007 },
    { "x-iscii-ka", 57008 },
    { "x-iscii-ma", 57009 },
    { "x-iscii-gu", 57010 },
    { "x-iscii-pa", 57011 },
    { "csunicode11utf7", 65000 },
    { "unicode-1-1-utf-7", 65000 },
    { "unicode-2-0-utf-7", 65000 },
    { "utf-7", 65000 },
    { "x-unicode-1-1-utf-7", 65000 },
    { "x-unicode-2-0-utf-7", 65000 },
    { "unicode-1-1-utf-8", 65001 },
    { "unicode-2-0-utf-8", 65001 },
    { "utf-8", 65001 },
    { "x-unicode-1-1-utf-8", 65001 },
    { "x-unicode-2-0-utf-8", 65001 },
    { "", 0 },
};

QByteArray Utility::EncodeUTF8(const QString& text)
{
    QByteArray out;
    // Three bytes per unit is the upper bound: a single unit takes at most three, and a surrogate
    // pair takes four for its two units.
    out.reserve(text.size() * 3);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            out += char(unit);
        } else if (unit < 0x800) {
            // The upper bits go into the lead byte and the low six into the second: U+00E9 becomes
            // C3 A9.
            out += char(0xC0 | (unit >> 6));
            out += char(0x80 | (unit & 0x3F));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            // The increment inside the call consumes the low half, so the loop does not encode it
            // a second time. D83D DE00 is U+1F600 and becomes F0 9F 98 80.
            const char32_t code = QChar::surrogateToUcs4(unit, text[++i].unicode());
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            // U+20AC becomes E2 82 AC. A surrogate half without its partner also lands here, D83D
            // as ED A0 BD, and DecodeUTF8 turns those bytes back into the same unit, so even
            // broken text survives a save and a load.
            out += char(0xE0 | (unit >> 12));
            out += char(0x80 | ((unit >> 6) & 0x3F));
            out += char(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

QString Utility::DecodeUTF8(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    const qsizetype n = bytes.size();
    // Positions past the end read as 0, so a sequence cut off by the end of the data needs no test
    // of its own in the branches below. A final lone C3 gives U+00C0.
    auto at = [&](qsizetype i) -> unsigned { return i < n ? quint8(bytes[i]) : 0u; };
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned b = quint8(bytes[i]);
        if (b < 0x80) {
            text += QChar(char16_t(b));
        } else if ((b & 0xE0) == 0xC0) {
            // Each branch moves i over the following bytes of its sequence only; the loop's own
            // increment accounts for the lead byte.
            text += QChar(char16_t(((b & 0x1F) << 6) | (at(i + 1) & 0x3F)));
            i += 1;
        } else if ((b & 0xF0) == 0xE0) {
            // Surrogate halves are let through unchanged. Two sequences such as ED A0 BD ED B8 80
            // give D83D and DE00 next to each other, which QString treats as the one character
            // U+1F600.
            text += QChar(
                char16_t(((b & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F)));
            i += 2;
        } else if ((b & 0xF8) == 0xF0) {
            const char32_t code = ((b & 0x07) << 18) | ((at(i + 1) & 0x3F) << 12)
                | ((at(i + 2) & 0x3F) << 6) | (at(i + 3) & 0x3F);
            // Three bits of the lead byte and eighteen that follow can form numbers up to
            // 0x1FFFFF, beyond the end of Unicode: F4 90 80 80 is 0x110000 and gives U+FFFD. From
            // 0x10000 on the character needs a surrogate pair, which fromUcs4 builds; a smaller
            // number fits one unit.
            if (code > 0x10FFFF)
                text += QChar(ReplacementChar);
            else if (code >= 0x10000)
                text += QString::fromUcs4(&code, 1);
            else
                text += QChar(char16_t(code));
            i += 3;
        }
        // any other byte (a stray continuation byte, five or more leading 1-bits) is skipped
    }
    return text;
}

const char* Utility::GetIconvName(quint32 codePage)
{
    for (const IconvName& entry : IconvNames) {
        if (entry.nCodePage == codePage)
            return entry.szName;
    }
    return nullptr;
}

bool Utility::ConvertFromCodePage(const QByteArray& bytes, quint32 codePage, QString& text)
{
    // The two early returns, for a code page without a name and for a name the installed iconv
    // refuses, both come before text is touched. Callers rely on that to try another code page
    // with the same variable.
    const char* szName = GetIconvName(codePage);
    if (!szName)
        return false;
    // The byte order is named explicitly so that iconv puts no byte order mark in front of its
    // output. The output bytes are then taken directly as QChar units, which needs a little-endian
    // machine.
    iconv_t cd = iconv_open("UTF-16LE", szName);
    if (cd == iconv_t(-1))
        return false;

    QString result;
    result.reserve(bytes.size());
    // The iconv interface asks for a non-const pointer although it does not change the input,
    // hence the cast.
    char* pIn = const_cast<char*>(bytes.constData());
    size_t nInLeft = size_t(bytes.size());
    char16_t buffer[1024];
    // Makes one pass with an empty buffer and appends whatever it produced, also when the pass
    // ended in an error. The input pointer and the remaining count are captured by reference and
    // advanced by iconv, so the next pass continues where this one stopped.
    auto convert = [&](bool bFlush) {
        char* pOut = reinterpret_cast<char*>(buffer);
        size_t nOutLeft = sizeof(buffer);
        // A null input returns a stateful encoding to its initial shift state.
        const size_t rc = bFlush ? iconv(cd, nullptr, nullptr, &pOut, &nOutLeft)
                                 : iconv(cd, &pIn, &nInLeft, &pOut, &nOutLeft);
        // The error number is saved before the append, which may allocate memory and change errno.
        const int err = rc == size_t(-1) ? errno : 0;
        result.append(reinterpret_cast<const QChar*>(buffer),
            qsizetype((sizeof(buffer) - nOutLeft) / sizeof(char16_t)));
        return err;
    };
    while (nInLeft > 0) {
        // Result 0 means that all input was consumed and the loop ends. E2BIG only means that the
        // 1024-unit buffer is full, so the next pass goes on with the rest.
        const int err = convert(false);
        if (err == 0 || err == E2BIG)
            continue;
        // An invalid or cut-short sequence: one byte is replaced and conversion goes on.
        result += QChar(ReplacementChar);
        // Dropping one byte for each error guarantees that the loop ends. In US-ASCII the bytes 41
        // FF 42 give A in the first pass, which stops at FF; that byte becomes U+FFFD, and the
        // second pass adds B.
        ++pIn;
        --nInLeft;
    }
    // Some converters hold back a character until they know what follows it. The flush brings out
    // such a remainder, so without it the end of a text could be missing.
    while (convert(true) == E2BIG) { }
    iconv_close(cd);
    text = result;
    return true;
}

void Utility::SaveIntoFile_wUTF8(
    const QString& path, const QString& text, int overwrite, int withBOM)
{
    QFile file(path);
    // In Qt, Append implies writing and creates a missing file, just as WriteOnly does; Truncate
    // empties the file as it is opened.
    const QIODevice::OpenMode mode
        = overwrite ? (QIODevice::WriteOnly | QIODevice::Truncate) : QIODevice::Append;
    if (!file.open(mode))
        return;
    // The size has to be taken before the first write. A mark written behind existing content
    // would become a stray U+FEFF in the middle of the text.
    const bool bHadContent = !overwrite && file.size() > 0;
    if (withBOM && !bHadContent)
        file.write(Utf8Mark);
    file.write(EncodeUTF8(text));
}

namespace {

// The file's text by its mark, else its XML declaration, else the fallback code page;
// with utf16 also by a UTF-16 mark.
QString ReadMarkedText(const QString& path, quint32 fallback, bool utf16)
{
    // UTF-16 text is full of NUL bytes, which end the chunks below: it is read whole.
    if (utf16) {
        // This handle lives only in this block and is closed before ReadChunks opens the file
        // again for the other encodings.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        // Peeking leaves the read position at the start, so readAll below returns the mark as well
        // and its two bytes are cut off. A file of fewer than two bytes matches neither mark.
        const QByteArray mark = file.peek(2);
        if (mark == "\xFF\xFE" || mark == "\xFE\xFF") {
            QStringDecoder decoder(
                mark == "\xFF\xFE" ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
            return decoder.decode(file.readAll().mid(2));
        }
    }
    QByteArray bytes;
    QByteArray firstChunk;
    if (!ReadChunks(path, bytes, firstChunk))
        return QString();

    quint32 codePage = 0;
    if (firstChunk.size() > 3 && firstChunk.startsWith(Utf8Mark)) {
        codePage = Utility::UTF8CodePage;
        // The mark is removed here, so it does not appear as U+FEFF in the returned text.
        bytes.remove(0, 3);
    } else {
        // A declared Windows-1251 is looked up in lower case and gives 1251. An unknown name gives
        // 0, the same as no declaration, and so ends in the fallback below.
        const QString name = DeclaredEncoding(firstChunk);
        if (!name.isEmpty())
            codePage = Utility::GetCodePage(name);
    }
    if (codePage == 0)
        codePage = fallback;

    // UTF-8 goes to the class's own decoder and not to iconv, because that decoder accepts the
    // surrogate halves that EncodeUTF8 can write.
    if (codePage == Utility::UTF8CodePage)
        return Utility::DecodeUTF8(bytes);
    // A declared dos-720 shows the second attempt at work: it maps to 720, which has no iconv
    // name, so text is still empty when the ANSI conversion fills it.
    QString text;
    // A code page without a converter is read as ANSI rather than lost.
    if (!Utility::ConvertFromCodePage(bytes, codePage, text))
        Utility::ConvertFromCodePage(bytes, Utility::AnsiCodePage, text);
    return text;
}

} // namespace

QString Utility::ReadFileContent(const QString& path)
{
    // Without a mark or a usable declaration the bytes are read as Windows-1252. UTF-16 marks are
    // not looked for here.
    return ReadMarkedText(path, AnsiCodePage, false);
}

QString ReadXmlFileContent(const QString& path)
{
    // UTF-8 is the fallback because that is the default encoding of XML without a mark or
    // declaration.
    return ReadMarkedText(path, Utility::UTF8CodePage, true);
}

QString Utility::ReadFile_wUTF8(const QString& path)
{
    QByteArray bytes;
    QByteArray firstChunk;
    if (!ReadChunks(path, bytes, firstChunk))
        return QString();
    // Neither a mark nor a declaration is looked at, but the cut at NUL bytes in ReadChunks
    // applies here too. An empty result can mean an empty file or one that could not be opened.
    return DecodeUTF8(bytes);
}

quint32 Utility::GetCodePage(const QString& charset)
{
    const QByteArray name = charset.toLower().toUtf8();
    // The search is linear and the first equal name wins. An empty charset matches no row, since
    // the loop stops at the closing entry before comparing it, and so gives 0.
    for (const CharsetCodePage* p = CharsetCodePageTable; p->m_szName[0]; ++p) {
        if (name == p->m_szName)
            return p->m_nCodePage;
    }
    return 0;
}

void Utility::KeepLog(const QString& path, const QString& message)
{
    // In Qt's format MM is the month and mm the minute, so the case of the letters matters. The
    // time is local and, without an AM/PM part, HH counts from 00 to 23.
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("MM:dd:yyyy:HH:mm"))
        + " : " + message + "\n";
    // The zeros ask for an append without a mark. The file is opened and closed for each message,
    // and a log that cannot be opened loses the message silently.
    SaveIntoFile_wUTF8(path, line, 0, 0);
}
