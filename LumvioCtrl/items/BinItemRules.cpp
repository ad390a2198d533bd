// The content filters and the MP3 tag rules of a bin.
#include "database/RelationIds.h"
#include "framework/ContentFilter.h"
#include "framework/GlobalResourceCtrl.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "items/RecordHold.h"
#include "media/MP3TagExtractor.h"
#include "utilities/LumtekHTMLCtrl.h"

namespace {
const QString FilterSeparator = QString::fromUtf16(FILTER_SEPARATOR);
const QString PipeEscape = QString::fromUtf16(MP3_RULE_PIPE_ESCAPE);
const QString Pipe = QStringLiteral("|");
const QString TextRulePrefix = QStringLiteral("1:");

// A title or description as a tag holds it: no markup, no carriage returns.
QString TagText(const QString& text)
{
    return LumtekHTMLCtrl::EscapeHTML(text).replace(u'\r', u' ');
}

// The rule of one slot, copied out of the bin.
struct MP3Rule {
    int m_bOn = 0;
    int m_iMode = MP3_RULE_NONE;
    QString m_sText;
};
}

// ---- content filters -------------------------------------------------------------------------

void BinItem::ClearContentFilters()
{
    RecursiveLockGuard guard(m_csLock);
    qDeleteAll(m_aContentFilters);
    m_aContentFilters.clear();
}

void BinItem::LoadContentFilters()
{
    RecursiveLockGuard guard(m_csLock);
    LoadContentFiltersLocked();
}

void BinItem::LoadContentFiltersLocked()
{
    if (!m_aContentFilters.isEmpty())
        return;
    const QString text = GetFieldString(TREEITEM_FILTERS, 0);
    qsizetype from = 0;
    // Text after the last separator is not a whole filter.
    for (qsizetype at = text.indexOf(FilterSeparator); at >= 0;
         at = text.indexOf(FilterSeparator, from)) {
        const QString piece = text.mid(from, at - from);
        from = at + FilterSeparator.size();
        if (piece.isEmpty())
            continue;
        auto* filter = new ContentFilter();
        filter->SetFilter(piece);
        m_aContentFilters.append(filter);
    }
}

void BinItem::SetContentFilters(const QList<ContentFilter*>* filters, int copy, int append)
{
    RecursiveLockGuard guard(m_csLock);
    if (!append) {
        qDeleteAll(m_aContentFilters);
        m_aContentFilters.clear();
    }
    if (filters) {
        for (ContentFilter* filter : *filters) {
            if (filter)
                m_aContentFilters.append(copy ? new ContentFilter(filter) : filter);
        }
    }
    WriteFiltersFieldLocked();
}

std::vector<std::unique_ptr<ContentFilter>> BinItem::GetContentFilters()
{
    RecursiveLockGuard guard(m_csLock);
    LoadContentFiltersLocked();
    std::vector<std::unique_ptr<ContentFilter>> copies;
    for (ContentFilter* filter : std::as_const(m_aContentFilters))
        copies.push_back(std::make_unique<ContentFilter>(filter));
    return copies;
}

void BinItem::AddContentFilter(ContentFilter* filter, int copy)
{
    if (!filter || !GlobalResourceCtrl::IsGlobalResourceValid())
        return;
    RecursiveLockGuard guard(m_csLock);
    LoadContentFiltersLocked();
    m_aContentFilters.append(copy ? new ContentFilter(filter) : filter);
    WriteFiltersFieldLocked();
}

int BinItem::RemoveContentFilter(ContentFilter* filter)
{
    if (!filter)
        return 0;
    RecursiveLockGuard guard(m_csLock);
    LoadContentFiltersLocked();
    int removed = 0;
    for (qsizetype i = m_aContentFilters.size() - 1; i >= 0; --i) {
        ContentFilter* own = m_aContentFilters[i];
        if (!own || !own->IsSame(filter))
            continue;
        m_aContentFilters.removeAt(i);
        if (own != filter)
            delete own;
        removed = 1;
    }
    if (removed)
        WriteFiltersFieldLocked();
    return removed;
}

int BinItem::CheckPostAgainstFilters(Focusable* post, int)
{
    return MatchContentFilters(post, 0);
}

int BinItem::MatchContentFilters(Focusable* post, int asSource)
{
    RecursiveLockGuard guard(m_csLock);
    LoadContentFiltersLocked();
    if (m_aContentFilters.isEmpty())
        return 0;
    // A receiver answers 1 to keep the post, a source 1 to reject it. The rules mirror
    // each other: for a receiver the filter-in filters decide on a match and make the
    // default 0; for a source the filter-out filters do.
    int result = 1;
    for (ContentFilter* filter : std::as_const(m_aContentFilters)) {
        if (!filter || (filter->GetFilterStatus() & ContentFilter::FILTER_DISABLED))
            continue;
        // The filter reads what its conditions need; the caller wants no hold on the post.
        const int matches = filter->CheckFocusable(post, 0);
        const bool deciding = (filter->IsFilterOut() != 0) == (asSource != 0);
        if (deciding) {
            result = 0;
            if (matches)
                return 1;
        } else if (matches) {
            return 0;
        }
    }
    return result;
}

// The field follows every change of the list at once, under the item lock. Writing it
// when the record is saved would take the item lock under the record's own lock, which a
// save holds, while the item's other work takes the two the other way round: a release
// on another thread (a finished download's hold on its channel) and a refresh on the
// controller's thread then wait for each other.
void BinItem::WriteFiltersFieldLocked()
{
    QString text;
    for (ContentFilter* filter : std::as_const(m_aContentFilters)) {
        if (filter)
            text += filter->GetFilter() + FilterSeparator;
    }
    SetValueStr(TREEITEM_FILTERS, text, 1);
}

// ---- MP3 tag rules ----------------------------------------------------------------------------

void BinItem::PadMP3Rules()
{
    while (m_aMP3FieldOverwriteSwitches.size() < MP3_RULE_SLOTS)
        m_aMP3FieldOverwriteSwitches.append(0);
    while (m_aMP3FieldOverwriteTexts.size() < MP3_RULE_SLOTS)
        m_aMP3FieldOverwriteTexts.append(QString());
    while (m_aMP3FieldOverwriteModes.size() < MP3_RULE_SLOTS)
        m_aMP3FieldOverwriteModes.append(MP3_RULE_NONE);
}

void BinItem::ParseMP3FieldOverwriteRules()
{
    RecursiveLockGuard guard(m_csLock);
    QString text = GetFieldString(TREEITEM_MP3RULES, 0);
    if (text == QStringView(MP3_RULES_INVALID_TEXT)) {
        text.clear();
        SetValueStr(TREEITEM_MP3RULES, text, 1);
    }
    if (!text.isEmpty()) {
        m_aMP3FieldOverwriteSwitches.clear();
        m_aMP3FieldOverwriteTexts.clear();
        m_aMP3FieldOverwriteModes.clear();
        for (const QString& token : text.split(Pipe, Qt::SkipEmptyParts)) {
            // Every token fills one slot, so a token this version does not know cannot
            // move the later rules onto other frames: it reads as "leave the frame".
            MP3Rule rule;
            if (token.startsWith(TextRulePrefix)) {
                rule = { 1, MP3_RULE_TEXT,
                    token.mid(TextRulePrefix.size()).replace(PipeEscape, Pipe) };
            } else if (token == u"2") {
                rule = { 1, MP3_RULE_TITLE, QString() };
            } else if (token == u"3") {
                rule = { 1, MP3_RULE_DESCRIPTION, QString() };
            }
            m_aMP3FieldOverwriteSwitches.append(rule.m_bOn);
            m_aMP3FieldOverwriteTexts.append(rule.m_sText);
            m_aMP3FieldOverwriteModes.append(rule.m_iMode);
        }
    }
    PadMP3Rules();
}

void BinItem::SaveMP3FieldOverwriteRules()
{
    RecursiveLockGuard guard(m_csLock);
    PadMP3Rules();
    if (!m_aMP3FieldOverwriteSwitches.contains(1)) {
        SetValueStr(TREEITEM_MP3RULES, QString(), 1);
        return;
    }
    QString text;
    for (qsizetype slot = 0; slot < m_aMP3FieldOverwriteSwitches.size(); ++slot) {
        const int mode = m_aMP3FieldOverwriteModes.value(slot, MP3_RULE_NONE);
        const QString rule = m_aMP3FieldOverwriteTexts.value(slot);
        if (!m_aMP3FieldOverwriteSwitches[slot])
            text += u"0|";
        else if (mode == MP3_RULE_TEXT && !rule.isEmpty())
            text += TextRulePrefix + QString(rule).replace(Pipe, PipeEscape) + Pipe;
        else if (mode == MP3_RULE_TITLE)
            text += u"2|";
        else if (mode == MP3_RULE_DESCRIPTION)
            text += u"3|";
        else
            text += u"0|";
    }
    SetValueStr(TREEITEM_MP3RULES, text, 1);
}

int BinItem::IsMP3FieldRulesSet()
{
    RecursiveLockGuard guard(m_csLock);
    if (GetFieldString(TREEITEM_MP3RULES, 0).isEmpty())
        return 0;
    return m_aMP3FieldOverwriteSwitches.contains(1) ? 1 : 0;
}

void BinItem::GetMP3FieldOverwriteRule(int slot, int* on, int* mode, QString* text)
{
    RecursiveLockGuard guard(m_csLock);
    PadMP3Rules();
    if (on)
        *on = m_aMP3FieldOverwriteSwitches.value(slot, 0);
    if (mode)
        *mode = m_aMP3FieldOverwriteModes.value(slot, MP3_RULE_NONE);
    if (text)
        *text = m_aMP3FieldOverwriteTexts.value(slot);
}

void BinItem::SetMP3FieldOverwriteRule(int slot, int on, int mode, const QString& text)
{
    RecursiveLockGuard guard(m_csLock);
    PadMP3Rules();
    if (slot < 0 || slot >= m_aMP3FieldOverwriteSwitches.size())
        return;
    m_aMP3FieldOverwriteSwitches[slot] = on ? 1 : 0;
    m_aMP3FieldOverwriteModes[slot] = mode;
    m_aMP3FieldOverwriteTexts[slot] = text;
}

std::unique_ptr<MP3TagExtractor> BinItem::CreateMP3TagExtractor()
{
    return std::make_unique<MP3TagExtractor>();
}

void BinItem::OverwriteMP3FileFields(PodcastItem* episode)
{
    if (!episode)
        return;
    const QString path = episode->GetSavedFileFullPath();
    if (path.isEmpty())
        return;
    std::unique_ptr<MP3TagExtractor> extractor = CreateMP3TagExtractor();
    if (!extractor || !extractor->Init(path))
        return;
    QList<MP3Rule> rules;
    {
        RecursiveLockGuard guard(m_csLock);
        PadMP3Rules();
        for (qsizetype slot = 0; slot < MP3_RULE_SLOTS; ++slot) {
            rules.append({ m_aMP3FieldOverwriteSwitches[slot], m_aMP3FieldOverwriteModes[slot],
                m_aMP3FieldOverwriteTexts[slot] });
        }
    }
    const RecordHold hold(episode);
    for (int slot = 0; slot < MP3_RULE_SLOTS; ++slot) {
        const MP3Rule& rule = rules[slot];
        // The genre too makes a tag in a file that has none, as the other fields do.
        if (rule.m_bOn)
            OverwriteMP3Field(extractor.get(), static_cast<ID3_FrameID>(MP3_RULE_FRAMES[slot]),
                rule.m_iMode, rule.m_sText, episode);
    }
}

void BinItem::OverwriteMP3Field(MP3TagExtractor* extractor, ID3_FrameID frame, int mode,
    const QString& text, PodcastItem* episode)
{
    if (!extractor || !episode)
        return;
    switch (mode) {
    case MP3_RULE_TEXT:
        extractor->SetTagString(frame, text);
        break;
    case MP3_RULE_TITLE:
        extractor->SetTagString(frame, TagText(episode->GetFocusableTitle()));
        break;
    case MP3_RULE_DESCRIPTION:
        extractor->SetTagString(frame, TagText(episode->GetPostDescription()));
        break;
    default:
        break;
    }
}
