#pragma once

#include "LumvioBaseExport.h"
#include "utilities/LumtekDateTime.h"

#include <QHash>
#include <QList>
#include <QString>

class ChannelDescription;
class Focusable;
class Interpreter;
class ReadStream;
class Tag;

// The program's own tolerant markup reader: reads one document held in memory into a
// tree of Tag elements. Feeds, OPML files, playlists, service listings, messages and
// the settings file are all read through it.
class LUMVIOBASE_EXPORT RSSContentParser {
public:
    explicit RSSContentParser(const QString& text);
    ~RSSContentParser();
    RSSContentParser(const RSSContentParser&) = delete;
    RSSContentParser& operator=(const RSSContentParser&) = delete;

    // Fills ModuleIDs; run once when the library is loaded, before any reader exists.
    static void InitParser();

    // 1 when a document (possibly without any element) was read, 0 on failure with
    // m_nError telling why (FeedConstants::ReaderError).
    int parseDocument(int ignoreShutdown, int pumpMessages);
    int parseTag(Tag* parent, Tag* tag, QStringView startToken, ReadStream* stream,
        int ignoreShutdown, int pumpMessages);
    // Keeps XHTML content as a tree of its own, text pieces as nameless tags.
    int parseHTML(Tag* tag, ReadStream* stream);

    Tag* GetRootTag() const { return m_pRootTag; }

    // Before parseDocument: items after the first are read only for what the identity
    // pass of getNextItem needs, and read whole when getNextItem or getSpecificItem reads
    // them fully. For a reader that expects to know most items already; a document that
    // fails does so exactly as when read whole.
    void DeferItems() { m_bDeferItems = true; }

    // Feed reading: getContentInfo first (it learns the namespace prefixes), then
    // startGetItems and getNextItem per item, or getSpecificItem for a known identity.
    void getContentInfo(ChannelDescription* description);
    int startGetItems();
    // The position after the next item, or -1; with guidOnly only the identity is read.
    int getNextItem(Focusable* record, int guidOnly, int index);
    bool getSpecificItem(Focusable* item);
    // As getNextItem with guidOnly, giving the GUID the identity pass would leave in a
    // new record of the item's kind, without one: a walk that meets mostly known items
    // makes a record only for the others.
    int getNextItemIdentity(int index, QString* guid);

    // The machine's zone for the document's dates, looked up at the first of them: a feed
    // of a few hundred dates then reads TZ once.
    const LumtekDateTime::ZoneReading& DocumentZone()
    {
        if (m_localZone.lookup == 0)
            m_localZone = LumtekDateTime::ReadLocalZone();
        return m_localZone;
    }

    void identifyModules();
    static bool isRSSRoot(const Tag* tag);
    static bool IsRSSRootName(const QString& name);
    QString normalizeTagName(const QString& name) const;
    QString denormalizeTag(const QString& name) const;

    int m_nError = -1;
    int m_bAtom = 0; // the document's first element is an Atom "feed"
    // The document is a feed whose root element is never closed: it was cut short, and
    // the item it ended in was left out. Whatever follows a root that was closed is not
    // read.
    bool m_bCut = false;
    Tag* m_pRootTag = nullptr; // owned
    Tag* m_pChannelTag = nullptr; // first "channel" (RSS) or "feed" (Atom) element
    Tag* m_pItemsTag = nullptr; // parent of the first "item" (RSS) or "entry" (Atom)
    ReadStream* m_pStream = nullptr; // owned
    QHash<QString, QString> m_mPrefixModules; // namespace prefix -> module number text
    QHash<QString, QString> m_mModulePrefixes; // module number text -> namespace prefix
    int m_nItemCursor = -1;

    // Namespace name (lower-case) -> module number text ("1" to "11").
    static QHash<QString, QString> ModuleIDs;

private:
    // Hidden from the library's interface, so that calls to them may be inlined.
    Q_DECL_HIDDEN bool EnterElement();
    void LeaveElement() { --m_nDepth; }
    // Leaves the level EnterElement entered when it goes out of scope.
    struct LevelGuard {
        RSSContentParser* pReader;
        ~LevelGuard() { pReader->LeaveElement(); }
    };
    // A nameless child holding a text piece, as XHTML content keeps them.
    void AddPiece(Tag* tag, const QString& text);
    void AddText(Tag* tag, const QString& text, bool spaced, bool ordered);
    Q_DECL_HIDDEN void NoteTokenFailure(QStringView token, const ReadStream* stream);
    // Asking whether the application shuts down is a call into the registry: a reader asks
    // at its first token, at every item and then once every ShutdownCheckTokens tokens, so
    // a shutdown still stops it within a few dozen tokens.
    bool ShutdownDue()
    {
        if (--m_nTokensToShutdownCheck > 0)
            return false;
        return ShutdownNow();
    }
    Q_DECL_HIDDEN bool ShutdownNow();
    // The next token of an element's content: 1 with one to read, 0 on a failure (noted)
    // or a shutdown when asked to check, -1 at the element's end.
    Q_DECL_HIDDEN int NextContentToken(ReadStream* stream, QStringView& token, bool checkShutdown);
    // Reads an element's content as parseTag and parseHTML would, building nothing but,
    // into identities, the children the identity pass reads.
    Q_DECL_HIDDEN int SkipContent(
        Tag* identities, ReadStream* stream, int ignoreShutdown, bool html);
    Q_DECL_HIDDEN int SkipElement(QStringView startToken, ReadStream* stream, int ignoreShutdown);
    // With the element's name in name when it is one; name is left alone otherwise.
    Q_DECL_HIDDEN bool IsIdentityElement(QStringView startToken, QString& name) const;
    bool FirstItemHasIdentity();
    // The item at a place of m_pItemsTag, read whole if it was deferred.
    Tag* WholeItem(qsizetype position);
    // RunTagInterpreter for an item's element. The names of a document's elements are
    // shared texts, a few dozen of them: the handler found for one is remembered by where
    // the text's characters lie, which the memo keeps alive (no other name can come to
    // lie there while it does).
    Q_DECL_HIDDEN void RunItemHandler(
        const QHash<QString, Interpreter*>& table, const QString& key, void* target, Tag* tag);

    // Whether the text ends with the end tag of a root element of this name.
    static bool EndsWithEndTag(const QString& text, const QString& name);
    // An item or entry element's name.
    bool IsItemName(const QString& name) const { return name == (m_bAtom ? u"entry" : u"item"); }

    bool m_bEmptyText;
    // The text ran out while elements were open.
    bool m_bTextEnded = false;
    // The feed's text does not end with its root's end tag: it may have been cut short,
    // and an unfinished token at its end is where it was cut.
    bool m_bEndsOpen = false;
    // Inside a feed's text element (a title, description, GUID...): the names of its
    // open elements, the text element first. An end tag closes the one it names there;
    // one that names none of them is passed over, unless it is the end of the item, the
    // channel or the document, which ends the text element too.
    QList<QString> m_aTextElements;
    // An end tag read inside a text element that closes an element further out: each
    // level in between ends, and the first level outside the text element takes it for
    // its own end tag.
    QString m_sPendingEnd;
    bool m_bEndPending = false;
    enum class EndTagRole { Own, Inner, Outer, Stray };
    Q_DECL_HIDDEN EndTagRole TextEndTagRole(QStringView token, const QString& name) const;
    // The element is read as a text element, with its markup in document order.
    Q_DECL_HIDDEN bool IsTextElementStart(QStringView startToken, Tag& scratch) const;
    // The document's root is an RSS or Atom root: text elements may hold markup.
    bool m_bFeedRoot = false;
    // Read in document order, markup kept: a title, an element whose value may be HTML
    // written unescaped, an identity.
    bool KeepsOrder(Tag* tag) const;
    int m_nDepth = 0;
    int m_nTokensToShutdownCheck = 1;
    // Levels of elements whose text pieces and elements are kept in document order.
    int m_nOrderedDepth = 0;
    // Element names as normalizeTagName gave them, for the prefixes identifyModules learnt.
    mutable QHash<QString, QString> m_mNormalizedNames;

    bool m_bDeferItems = false;
    // Elements are read without their attributes.
    bool m_bNamesOnly = false;
    // A deferred item and where its start tag lies in the text; all of them lie at one
    // depth and were read with one shutdown rule.
    struct DeferredItem {
        const Tag* pItem = nullptr;
        qsizetype nOffset = -1;
    };
    // By the items' places among the children of m_pItemsTag: a list grows in a few
    // steps where a map of several hundred items would rehash and allocate per item.
    QList<DeferredItem> m_aDeferredItems;
    int m_nDeferredDepth = 0;
    int m_nDeferredIgnoreShutdown = 0;
    int m_nFirstItemIdentity = -1; // -1 until asked
    LumtekDateTime::ZoneReading m_localZone;
    struct HandlerMemo {
        QString sName;
        const void* pTable = nullptr;
        Interpreter* pHandler = nullptr;
    };
    static constexpr int HandlerMemoSize = 16;
    HandlerMemo m_aHandlerMemo[HandlerMemoSize];
    int m_nHandlerMemoCount = 0;
    int m_nLastHandlerMemo = 0;
    int m_nNextHandlerMemo = 0;
};
