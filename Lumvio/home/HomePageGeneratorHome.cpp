// The home page (code 20001) and its latest-items boxes.

#include "controller/ControllerConstants.h"
#include "controller/LumvioMessanger.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "feeds/CXMLFile.h"
#include "feeds/PrintTag.h"
#include "feeds/PrintTemplate.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/Preferences.h"
#include "home/HomePageGenerator.h"
#include "home/PageText.h"
#include "utilities/Utility.h"

namespace {

// The field LatestListTemplate reads the media address from, to show its file extension.
constexpr int EnclosureField = 15;

// What differs between the three latest lists: the root tag of the list, the root tag of its items
// and the statistic with the count of new ones. The array below is indexed by list type without a
// range check, so its rows must follow the LATEST_ values.
struct LatestKind {
    const char* m_pListName;
    const char* m_pItemName;
    int m_nNewCountStatistic;
};

// By list type: 0 audio, 1 video, 2 posts.
constexpr LatestKind LatestKinds[LATEST_LIST_COUNT] = {
    { "latestaudios", "audiohighlight", STATCODE_NEW_AUDIO },
    { "latestvideos", "videohighlight", STATCODE_NEW_VIDEO },
    { "latestposts", "posthighlight", STATCODE_NEW_OTHER },
};

} // namespace

// Returns the member itself, so a refill through this reference changes the list on show. Any
// number other than video or posts gives the audio list.
QList<Focusable*>& HomePageGenerator::LatestList(int list)
{
    switch (list) {
    case LATEST_VIDEO:
        return m_aLatestVideos;
    case LATEST_OTHER:
        return m_aLatestPosts;
    default:
        return m_aLatestAudios;
    }
}

const QList<Focusable*>& HomePageGenerator::GetLatestList(int list) const
{
    // The cast just reuses the switch above; the list goes out as const again.
    return const_cast<HomePageGenerator*>(this)->LatestList(list);
}

void HomePageGenerator::RefillLatestList(int list)
{
    QList<Focusable*>& records = LatestList(list);
    // The old records are released before the new ones come in. Record pointers copied from the
    // list earlier must not be used after this without a hold of their own.
    ReleaseAll(&records);
    // The controller drops read and deleted entries and hands each record reserved: that
    // reservation is the builder's.
    if (MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance())
        controller->GetLatestPosts(list, &records, 1);
}

// Builds the tree of one latest list and hands it to the caller, who owns it. With forXML the
// values set here are escaped for direct output; without it they stay plain for a later
// transformation. Records that DecorateForPage gives no template for are left out.
PrintTemplate* HomePageGenerator::LatestListTemplate(
    int list, int newCount, const QList<Focusable*>& records, bool forXML, bool box) const
{
    const LatestKind& kind = LatestKinds[list];
    auto* tree = new PrintTemplate(QLatin1String(kind.m_pListName));
    tree->SetAttribute_wInt(QStringLiteral("newcount"), newCount);
    for (Focusable* record : records) {
        PrintTemplate* item = DecorateForPage(record, forXML);
        if (!item)
            continue;
        item->SetRootTagName(QLatin1String(kind.m_pItemName));
        const QString key = record->GetAssocGUID();
        item->SetAttribute(QStringLiteral("assocguid"), forXML ? PageText::Escape(key) : key);
        if (list == LATEST_OTHER) {
            if (box)
                item->AddTag_wIntValue(QStringLiteral("sourcechannelid"), 0);
        } else if (PrintTag* fileType = item->GetTag(QStringLiteral("filetype"))) {
            const QString address = record->GetFieldString(EnclosureField, 0);
            const QString extension = Utility::GetFileExtension(address).toUpper();
            // Without an address or an extension the tag keeps the value it got when the item was
            // decorated.
            if (!address.isEmpty() && !extension.isEmpty())
                fileType->m_sValue = forXML ? PageText::Escape(extension) : extension;
        }
        if (!tree->AddPrintTemplate(item))
            delete item;
    }
    // Counted from the finished tree, not from the records, so that skipped or refused items are
    // not included.
    tree->SetAttribute_wInt(QStringLiteral("listedcount"), int(tree->GetTags().size()));
    return tree;
}

void HomePageGenerator::AddHomeContent(PrintTemplate* page)
{
    // Without the controller there are no statistics or lists, so the page stays as it came,
    // without even the side boxes.
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    if (!controller)
        return;
    if (!Preferences::GetCurrentPreferencesBoolValue(Setting::WelcomeDone))
        page->AddTag(QStringLiteral("welcometable"), QString());

    // The boxes come wrapped for the mode already.
    auto addSideBox = [&](const QString& html) {
        AddBlock(page, QStringLiteral("selfsidebox"))->AddTag(QStringLiteral("content"), html);
    };
    addSideBox(GetHighlightsSummaryBox(0));
    LumvioMessanger::GetLumvioMessagesInTemplates(page);
    addSideBox(GetOneClickFunctionsBox(0));
    addSideBox(GetStatisticsBox(m_nStatisticsKind, 0));
    page->AddTag(QStringLiteral("selfcontentbox"), GetLastActionsBox(0, 0));

    PrintTemplate* today = AddBlock(page, QStringLiteral("today"));
    int newCounts[LATEST_LIST_COUNT];
    for (int list = 0; list < LATEST_LIST_COUNT; ++list)
        newCounts[list] = controller->GetIntStatistic(LatestKinds[list].m_nNewCountStatistic);
    // All three lists are refilled, including those that turn out empty, because HasLatestChanged
    // later compares against them. The loop after this one uses another order, videos first, which
    // is the order on the page.
    for (int list : { LATEST_AUDIO, LATEST_VIDEO, LATEST_OTHER })
        RefillLatestList(list);
    for (int list : { LATEST_VIDEO, LATEST_AUDIO, LATEST_OTHER }) {
        const QList<Focusable*>& records = LatestList(list);
        // An empty list gets no block here even if its new count is above zero; LatestBox drops a
        // box only when both are empty.
        if (records.isEmpty())
            continue;
        PrintTemplate* tree
            = LatestListTemplate(list, newCounts[list], records, !m_bHTMLMode, false);
        if (!today->AddPrintTemplate(tree))
            delete tree;
    }
}

// Builds one box on its own, for a refresh without the whole page: refill the list, make the tree,
// write it into an XML document and transform that into HTML. An empty string means there is
// nothing to show or a step failed. The list on show has been refilled by then in either case,
// except when the builder is not ready or the controller is missing.
QString HomePageGenerator::LatestBox(int list)
{
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    if (!m_bReady || !controller)
        return QString();
    const int newCount = controller->GetIntStatistic(LatestKinds[list].m_nNewCountStatistic);
    RefillLatestList(list);
    const QList<Focusable*>& records = LatestList(list);
    if (records.isEmpty() && newCount == 0)
        return QString();
    // A box is always transformed here, so its values stay plain.
    std::unique_ptr<PrintTemplate> tree(LatestListTemplate(list, newCount, records, false, true));
    CXMLFile document;
    document.EmptyDocument();
    _xmlNode* root = nullptr;
    if (!tree->FlushTemplateIntoXMLFile(&document, nullptr, &root, false) || !root)
        return QString();
    QString text;
    // With no decorator loaded the text stays empty, just as for a box without content.
    if (m_xLumvioDecorator.IsLoaded())
        document.TransformNode(&m_xLumvioDecorator, text);
    return text;
}

// Compares a fresh copy with the list on show and leaves the latter untouched. Order does not
// matter: with A, B, C fetched and A, B, D shown the sizes agree, but C is not among the shown, so
// the answer is 1. The same records in another order give 0, as does a missing controller.
int HomePageGenerator::HasLatestChanged(int list)
{
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    if (!controller)
        return 0;
    QList<Focusable*> copy;
    controller->GetLatestPosts(list, &copy, 0);
    const QList<Focusable*>& shown = LatestList(list);
    bool changed = copy.size() != shown.size();
    // A listed record read or deleted since (a box's own "Delete all", for one) leaves the
    // box at its next build: the box on show changes with it.
    for (Focusable* record : std::as_const(copy))
        changed = changed || !shown.contains(record)
            || (record->GetFocusableStatus() & FOCUSABLE_STATUS_READ)
            || record->IsFocusableDeleted();
    // The copy came with its own reservations, which end here on both outcomes.
    ReleaseAll(&copy);
    return changed ? 1 : 0;
}

// This and the next two methods refill their list as a side effect, so a following
// HaveLatest...Changed call compares with what the box has just shown.
QString HomePageGenerator::GetLatestAudiosBox()
{
    return LatestBox(LATEST_AUDIO);
}

QString HomePageGenerator::GetLatestVideosBox()
{
    return LatestBox(LATEST_VIDEO);
}

QString HomePageGenerator::GetLatestPostsBox()
{
    return LatestBox(LATEST_OTHER);
}

// The three checks can be called at any time, since they change nothing on show.
int HomePageGenerator::HaveLatestAudiosChanged()
{
    return HasLatestChanged(LATEST_AUDIO);
}

int HomePageGenerator::HaveLatestVideosChanged()
{
    return HasLatestChanged(LATEST_VIDEO);
}

int HomePageGenerator::HaveLatestPostsChanged()
{
    return HasLatestChanged(LATEST_OTHER);
}
