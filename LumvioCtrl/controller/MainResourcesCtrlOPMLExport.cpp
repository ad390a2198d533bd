#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "feeds/ChannelDescription.h"
#include "feeds/OPML.h"
#include "feeds/OPMLOutline.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"

#include <QFileInfo>

namespace {

constexpr char ExportTitle[] = "My Feeds";
constexpr char ExportOutlineType[] = "RSS";

bool IsXmlCharacter(char32_t c)
{
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\r';
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF;
}

// The text without the characters an XML 1.0 file cannot hold (a lone surrogate among
// them), which would make the whole file unreadable for strict readers.
QString XmlText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (IsXmlCharacter(c.unicode()))
            out += c;
    }
    return out;
}

// The built-in bins that hold no subscriptions of the user's own.
bool IsExcludedBin(int id)
{
    return id == BIN_TRASH || id == BIN_DOWNLOADED_EPISODES || id == BIN_RATED_EPISODES
        || id == BIN_MY_DYNAMIC_OPMLS || id == BIN_MY_IPOD;
}

QString OneLine(const QString& text)
{
    QString out = text;
    out.remove(u'\n');
    out.remove(u'\r');
    return out;
}

} // namespace

OPMLOutline* MainResourcesCtrl::ConvertRTI2OPMLOutline(TreeItem* item)
{
    if (!item)
        return nullptr;
    const int type = item->GetTreeItemType();
    if (type == TREETYPE_CHANNEL) {
        auto* channel = dynamic_cast<ChannelItem*>(item);
        if (!channel)
            return nullptr;
        auto* outline = new OPMLOutline;
        outline->m_sText = XmlText(OneLine(channel->GetFocusableTitle()));
        outline->m_sXmlUrl = XmlText(channel->GetChannelFeedAddress());
        outline->m_sType = QLatin1String(ExportOutlineType);
        // A channel never refreshed has no description yet; its title and address still
        // let another program subscribe to it.
        if (ChannelDescription* description = channel->GetChannelDescription()) {
            outline->m_sDescription = XmlText(OneLine(description->GetChannelDescription()));
            outline->m_sHtmlUrl = XmlText(description->GetChannelLink());
            outline->m_sLanguage = XmlText(description->GetChannelLanguage());
        }
        return outline;
    }
    if (type != TREETYPE_BIN)
        return nullptr;
    auto* folder = dynamic_cast<BinItem*>(item);
    if (!folder)
        return nullptr;
    auto* outline = new OPMLOutline;
    outline->m_sText = XmlText(folder->GetTreeItemCaption());
    QList<TreeItem*> children;
    GetAllBinsUnder(folder, &children, 0);
    for (TreeItem* child : std::as_const(children)) {
        OPMLOutline* nested = ConvertRTI2OPMLOutline(child);
        if (!nested)
            continue;
        nested->m_pParent = outline;
        outline->m_aChildren.append(nested);
    }
    return outline;
}

int MainResourcesCtrl::ExportTreeToOPML(const QString& path)
{
    OPML document;
    document.m_pHead->m_sTitle = QLatin1String(ExportTitle);
    {
        RecursiveLockGuard guard(m_csTreeLock);
        for (Focusable* record : std::as_const(GetFocusables())) {
            auto* item = dynamic_cast<TreeItem*>(record);
            if (!item || record->GetFocusableRelation() != RELATION_TREEITEM
                || item->GetParentFocusableID() != -1 || IsExcludedBin(item->GetFocusableID()))
                continue;
            OPMLOutline* outline = ConvertRTI2OPMLOutline(item);
            // "My Podcasts" always exists: empty, it says nothing another program can use.
            if (outline && item->GetFocusableID() == BIN_MY_PODCASTS
                && outline->m_aChildren.isEmpty()) {
                delete outline;
                continue;
            }
            if (outline)
                document.m_aOutlines.append(outline);
        }
    }
    if (document.m_aOutlines.isEmpty())
        return 0;
    // Exactly the file the user chose and was asked about: the dialog adds the extension
    // to a name without one, before it asks whether to replace the file.
    document.Print(path);
    return QFileInfo::exists(path) ? 1 : 0;
}
