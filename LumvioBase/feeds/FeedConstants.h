#pragma once

// Fixed numbers of the markup reader and of the output XML tree.
namespace FeedConstants {

// Error codes of the tokenizer and of the reader (-1 until something fails).
enum ReaderError : int {
    ReaderNoError = -1,
    ReaderUnexpectedEnd = 1, // end of the document, or of a comment or CDATA section
    ReaderHTMLPage = 2, // the document is a web page
    ReaderScriptingNews = 4, // the document is a scriptingNews document
    ReaderBrokenMarkup = 5, // "<" without ">", text without a following "<", nesting too deep
};

// Work bounds on hostile input.
constexpr int TokenStepBudget = 10000; // steps of one getNextToken call
constexpr int SectionPassBudget = 10000; // passes of one comment or CDATA scan
constexpr int ElementTokenBudget = 10000; // tokens read inside one element
constexpr int MaxElementDepth = 512; // deeper nesting is reported as broken markup
constexpr int MaxTokensBeforeRoot = 5; // the page tests look only this far for the first element
constexpr int CleaningChunkLength = 10000; // characters decoded at once by preProcessString
constexpr int CleaningChunkTail = 5; // an "&" this close to a chunk's end starts the next chunk
constexpr int ShutdownCheckTokens = 64; // tokens the reader reads between asking about a shutdown

// Namespace modules recognised by the reader; the number text is the prefix of a
// normalised element name ("10:duration").
enum ModuleId : int {
    ModuleDublinCore = 1,
    ModuleSyndication = 2,
    ModuleContent = 3,
    ModuleAdmin = 4,
    ModuleLink = 5,
    ModuleSlash = 6,
    ModuleRDF = 7,
    ModuleTrackback = 8,
    ModuleBloglines = 9,
    ModuleITunes = 10,
    ModuleMediaRSS = 11,
};

// Published namespace names of the modules, lower-cased, in module order.
struct ModuleNamespace {
    ModuleId nModule;
    const char* pszNamespace;
};
inline constexpr ModuleNamespace ModuleNamespaces[] = {
    { ModuleDublinCore, "http://purl.org/dc/elements/1.1/" },
    { ModuleSyndication, "http://purl.org/rss/1.0/modules/syndication/" },
    { ModuleContent, "http://purl.org/rss/1.0/modules/content/" },
    { ModuleAdmin, "http://webns.net/mvcb/" },
    { ModuleLink, "http://purl.org/rss/1.0/modules/link/" },
    { ModuleSlash, "http://purl.org/rss/1.0/modules/slash/" },
    { ModuleRDF, "http://www.w3.org/1999/02/22-rdf-syntax-ns#" },
    { ModuleTrackback, "http://madskills.com/public/xml/rss/module/trackback/" },
    { ModuleBloglines, "http://www.bloglines.com/services/module" },
    { ModuleITunes, "http://www.itunes.com/dtds/podcast-1.0.dtd" },
    { ModuleMediaRSS, "http://search.yahoo.com/mrss/" },
};

// Multi-valued fields of posts and channels: separators and the escapes that stand for
// a separator inside a value.
inline constexpr char16_t PostValueSeparator = u'|';
inline constexpr char PostValueSeparatorEscape[] = "&898989;";
inline constexpr char16_t AuthorPartSeparator = u';';
inline constexpr char AuthorPartSeparatorEscape[] = "&919191;";
inline constexpr char EmptyValueMark[] = "#"; // an absent author part or media size
inline constexpr char16_t SkipValueEnd = u':'; // follows every skip hour and skip day
inline constexpr char16_t SkipListSeparator = u'|'; // between skip hours and skip days
inline constexpr char16_t IdentityCacheSeparator = u';';
// An item id of the synchronisation service folded into an item identity; the second
// form is written when the id follows the identity element.
inline constexpr char ItemIdPrefixBefore[] = "[b";
inline constexpr char ItemIdPrefixAfter[] = "[bls";
inline constexpr char ItemIdSuffix[] = "]:";

} // namespace FeedConstants
