/*
 * Builds the help centre's pages as trees of PrintTemplate and PrintTag, and turns links followed
 * on those pages into new page requests. ReSetPVNM stores the request and its record; GeneratePage
 * then builds either that record's page or a listing chosen by the request's parameter.
 * InterpretPageRequest builds nothing itself: it sends a request to the panel, or hands a search
 * to the controllers. The stored request also holds the history position that the navigation links
 * move.
 */
#include "framework/HelpReportGenerator.h"

#include "database/RelationIds.h"
#include "feeds/PrintTag.h"
#include "feeds/PrintTemplate.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/HelpItem.h"
#include "framework/IIPanel.h"
#include "framework/LumlpRC.h"
#include "utilities/LumtekHTMLCtrl.h"

#include <QRandomGenerator>

namespace {

// Seven tabs and two blanks: the breaks of the tag map's explanation as it is shown.
const QString ExplanationBreak = QStringLiteral("\t\t\t\t\t\t\t  ");

// Accepts null, so lookup results can be passed in unchecked. Code here relies on it before
// reading fields at help item positions.
bool IsSectionOrTopic(Focusable* record)
{
    if (!record)
        return false;
    const int relation = record->GetFocusableRelation();
    return relation == RELATION_HELPSECTION || relation == RELATION_HELPTOPIC;
}

// Gives back a child already attached to the page, or null. A child the page refuses is freed
// here, so callers never have one to clean up.
PrintTemplate* AddChildTemplate(PrintTemplate* page, const QString& name)
{
    auto* child = new PrintTemplate(name);
    if (!page->AddPrintTemplate(child)) {
        delete child;
        return nullptr;
    }
    return child;
}

} // namespace

// Copies the request but does not take over its record; that happens in ReSetPVNM, which therefore
// has to run before GeneratePage can build an item's page.
HelpReportGenerator::HelpReportGenerator(const PANELVIEWMESSAGE* request, IIPanel* panel)
    : m_pPanel(panel)
{
    if (request)
        m_Request = *request;
}

HelpReportGenerator::~HelpReportGenerator() = default;

void HelpReportGenerator::ReSetPVNM(const PANELVIEWMESSAGE* request)
{
    // A null request leaves the earlier request and record in place.
    if (!request)
        return;
    m_Request = *request;
    // May become null, which makes GeneratePage choose by the request's parameter instead.
    m_pCurrent = request->m_pFocusable;
}

// Returns null only when the "helpcenter" template cannot be made. A page that is neither an item
// nor one of the two listings comes back without added content.
PrintTemplate* HelpReportGenerator::GeneratePage(PrintTemplate* parent)
{
    PrintTemplate* page = PrintTemplate::GeneratePrintTemplate(QStringLiteral("helpcenter"));
    if (!page)
        return nullptr;
    if (parent)
        parent->AddPrintTemplate(page);
    // The record takes precedence: with one set, the parameter is not looked at.
    if (m_pCurrent)
        return GenerateHelpItemPage(page);
    if (m_Request.m_nParam == HELP_PAGE_HOWTOS) {
        if (PrintTemplate* listing = AddChildTemplate(page, QStringLiteral("helplisting")))
            GenerateAllHowtos(listing);
    } else if (m_Request.m_nParam == HELP_PAGE_TAGS) {
        if (PrintTemplate* listing = AddChildTemplate(page, QStringLiteral("taglisting"))) {
            // The first text is the tag to list; without one the page shows the whole tag map.
            if (m_Request.m_sFirstText.isEmpty())
                GenerateAllTags(listing);
            else
                GenerateTag(listing);
        }
    }
    return page;
}

// Adds an element with no value of its own; the title and GUID travel as attributes. The record
// must not be null.
void HelpReportGenerator::AddItemReference(
    PrintTemplate* page, const QString& element, Focusable* record)
{
    PrintTag* tag = page->AddTag(element, QString());
    if (!tag)
        return;
    QString title = record->GetFocusableTitle();
    // A bare ampersand would begin an entity in the markup, so "Q & A" is written as "Q &amp; A".
    title.replace(u'&', QStringLiteral("&amp;"));
    tag->SetTagAttribute(QStringLiteral("title"), title);
    tag->SetTagAttribute(QStringLiteral("guid"), record->GetGUID());
}

// Handles tips, then sections and topics; a record of another kind leaves the page as it was.
// Every path returns the page passed in, so the result does not tell whether anything was added.
PrintTemplate* HelpReportGenerator::GenerateHelpItemPage(PrintTemplate* page)
{
    if (!page || !m_pCurrent)
        return page;
    const int relation = m_pCurrent->GetFocusableRelation();
    if (relation == RELATION_TIP) {
        PrintTemplate* xml = m_pCurrent->DecorateFocusable(1);
        if (!xml)
            return page;
        if (PrintTag* pointed = xml->GetTag(QStringLiteral("pointedhelpguid"))) {
            // The value can hold several GUIDs separated by bars, and the first is kept:
            // "R13_G7|R13_G9" becomes "R13_G7".
            const qsizetype bar = pointed->m_sValue.indexOf(u'|');
            if (bar >= 0)
                pointed->m_sValue.truncate(bar);
        }
        if (!page->AddPrintTemplate(xml))
            delete xml;
        return page;
    }
    if (!IsSectionOrTopic(m_pCurrent))
        return page;
    PrintTemplate* xml = m_pCurrent->DecorateFocusable(1);
    if (!xml)
        return page;
    // The steps below write into xml, so a refused template must be freed and left at once.
    if (!page->AddPrintTemplate(xml)) {
        delete xml;
        return page;
    }
    xml->AddTag_wIntValue(QStringLiteral("focusablerelationid"), relation);
    if (PrintTag* content = xml->GetTag(QStringLiteral("helpcontent")))
        content->m_sValue.remove(QStringLiteral("file:///"));
    if (relation == RELATION_HELPSECTION) {
        QList<HelpItem*> sections;
        LumlpRC::GetHelpSectionsUnder(m_pCurrent, &sections);
        // The child template is created only when there is something to list, so a section without
        // subsections gets no empty element. The topics below follow the same rule.
        if (!sections.isEmpty()) {
            if (PrintTemplate* under = AddChildTemplate(xml, QStringLiteral("helpsectionsunder"))) {
                for (HelpItem* section : std::as_const(sections))
                    AddItemReference(under, QStringLiteral("helpsection"), section);
            }
        }
        QList<HelpItem*> topics;
        LumlpRC::GetHelpTopicsUnder(m_pCurrent, &topics);
        if (!topics.isEmpty()) {
            if (PrintTemplate* under = AddChildTemplate(xml, QStringLiteral("helptopicsunder"))) {
                for (HelpItem* topic : std::as_const(topics))
                    AddItemReference(under, QStringLiteral("helptopic"), topic);
            }
        }
    }
    AddRelatedItems(xml);
    return page;
}

// Needs m_pCurrent to be a section or topic, which GenerateHelpItemPage has checked before
// calling. Adds nothing while there is no help controller to resolve the GUIDs.
void HelpReportGenerator::AddRelatedItems(PrintTemplate* page)
{
    LumlpRC* help = LumlpRC::GetHelpCtrl();
    if (!help)
        return;
    const int field = HelpItem::RelatedFieldOf(m_pCurrent->GetFocusableRelation());
    const QString related = m_pCurrent->GetFieldString(field, 0);
    // A lone bar is a list without members, just like an empty text.
    if (related.isEmpty() || related == QStringLiteral("|"))
        return;
    // The GUIDs are resolved before the "related" element is made, so that it is left out when
    // none of them leads to a record. Those that do not resolve are dropped silently.
    QList<Focusable*> resolved;
    for (const QString& guid : related.split(u'|', Qt::SkipEmptyParts)) {
        if (Focusable* record = help->CheckFocusable(guid, 0))
            resolved.append(record);
    }
    if (resolved.isEmpty())
        return;
    PrintTemplate* list = AddChildTemplate(page, QStringLiteral("related"));
    if (!list)
        return;
    for (Focusable* record : std::as_const(resolved)) {
        AddItemReference(list,
            record->GetFocusableRelation() == RELATION_HELPSECTION ? QStringLiteral("helpsection")
                                                                   : QStringLiteral("helptopic"),
            record);
    }
}

PrintTemplate* HelpReportGenerator::GenerateAllHowtos(PrintTemplate* page)
{
    if (!page)
        return page;
    page->AddTag(QStringLiteral("explanation"),
        QStringLiteral("<![CDATA[Following lists all available How-To help sections in this help "
                       "documentation]]>"));
    page->AddTag(QStringLiteral("type"), QStringLiteral("howto"));
    QList<Focusable*> howtos;
    LumlpRC::GetHowTos(&howtos);
    for (Focusable* record : std::as_const(howtos)) {
        AddItemReference(page, QStringLiteral("helpitem"), record);
        // AddItemReference does not return its tag, so the attribute is set on the page's last
        // one. This relies on new tags going to the end and on nothing being added in between.
        page->GetTags().last()->SetTagAttribute(QStringLiteral("ishelpsection"),
            record->GetFocusableRelation() == RELATION_HELPSECTION ? QStringLiteral("yes")
                                                                   : QStringLiteral("no"));
    }
    return page;
}

// Lists the tag words themselves, not the items carrying them, and unlike the other two listings
// adds no "type" tag.
PrintTemplate* HelpReportGenerator::GenerateAllTags(PrintTemplate* page)
{
    if (!page)
        return page;
    const QString& s = ExplanationBreak;
    page->AddTag(QStringLiteral("explanation"),
        QStringLiteral("<![CDATA[Tags are used to label help sections and topics so that") + s
            + QStringLiteral("you can see all related sections and topics in the same page ") + s
            + QStringLiteral("and access them fast. Use following tags below to reach related ") + s
            + QStringLiteral("information pieces regarding Lumvio.]]>"));
    QStringList tags;
    LumlpRC::GetAllTags(&tags);
    for (const QString& tag : std::as_const(tags))
        page->AddTag(QStringLiteral("tag"), tag);
    return page;
}

PrintTemplate* HelpReportGenerator::GenerateTag(PrintTemplate* page)
{
    if (!page)
        return page;
    // The same text serves as the heading and as the key for the item lookup below.
    const QString tag = m_Request.m_sFirstText;
    page->AddTag(QStringLiteral("explanation"),
        QStringLiteral("<![CDATA[<img src=redbullet.gif>&nbsp;&nbsp;<b>") + tag
            + QStringLiteral("</b>]]>"));
    page->AddTag(QStringLiteral("type"), QStringLiteral("tag"));
    QList<Focusable*> items;
    LumlpRC::GetHelpItems_wTag(&items, tag);
    for (Focusable* record : std::as_const(items)) {
        AddItemReference(page, QStringLiteral("helpitem"), record);
        page->GetTags().last()->SetTagAttribute(QStringLiteral("ishelpsection"),
            record->GetFocusableRelation() == RELATION_HELPSECTION ? QStringLiteral("yes")
                                                                   : QStringLiteral("no"));
    }
    return page;
}

// Appends one request per level, from the top section down to the current item, each able to open
// its page. The entries are allocated here and left to the caller to free. Without a list, a
// record or the help controller the path stays untouched.
void HelpReportGenerator::GenerateHelpPagePath(QList<PANELVIEWMESSAGE*>* path)
{
    LumlpRC* help = LumlpRC::GetHelpCtrl();
    if (!path || !m_pCurrent || !help)
        return;
    // From the item up to the top section; a parent chain that comes back to an item
    // already on it is a cycle and ends there.
    QList<Focusable*> chain;
    for (Focusable* record = m_pCurrent; record && !chain.contains(record);) {
        // Climbing goes upwards while the path reads downwards, hence the prepend: a topic T in
        // section S under section H gives H, S, T.
        chain.prepend(record);
        // The position is looked up anew for each record, because a topic's parent is usually of
        // the other kind.
        const int parentField = HelpItem::ParentFieldOf(record->GetFocusableRelation());
        const QString parentGUID = record->GetFieldString(parentField, 0);
        // An empty parent GUID or one that finds no record ends the climb, and the path starts at
        // the last record reached.
        record = parentGUID.isEmpty() ? nullptr : help->CheckFocusable(parentGUID, 0);
    }
    for (Focusable* record : std::as_const(chain)) {
        auto* entry = new PANELVIEWMESSAGE;
        entry->m_nResourceCtrlID = RCID_HELP;
        entry->m_nCommand = PVM_HELP_PAGE;
        entry->m_pFocusable = record;
        QString caption = record->GetFocusableTitle();
        // Doubled because a single ampersand marks a shortcut letter in menu and button captions;
        // the page markup in AddItemReference needs the entity instead.
        caption.replace(u'&', QStringLiteral("&&"));
        entry->m_sThirdText = caption;
        path->append(entry);
    }
}

// Callers pass the address of a local request, so the pointer is good only until the send returns.
// The panel must copy whatever it keeps, and posting the message instead would leave it with a
// dangling pointer.
void HelpReportGenerator::SendToPanel(PANELVIEWMESSAGE* request)
{
    if (m_pPanel)
        m_pPanel->SendPanelMessage(PVNM_SHOW, 0, reinterpret_cast<LPARAM>(request));
}

void HelpReportGenerator::ShowPage(int parameter, const QString& firstText)
{
    PANELVIEWMESSAGE request;
    request.m_nResourceCtrlID = RCID_HELP;
    request.m_nCommand = PVM_HELP_PAGE;
    request.m_nParam = parameter;
    request.m_sFirstText = firstText;
    SendToPanel(&request);
}

// Answers 1 when the link was dealt with here, even if it led to no new page, and 0 when the
// caller has to handle it: no colon, a web scheme or an unknown one. Schemes are compared exactly,
// including case.
int HelpReportGenerator::InterpretPageRequest(const QString& link, int, const QString& formData)
{
    const qsizetype colon = link.indexOf(u':');
    if (colon < 0)
        return 0;
    const QString scheme = link.left(colon);
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("ftp"))
        return 0;
    // Form data takes precedence over the link's scheme. Just its first field is read, and a
    // submission counts as handled whatever that field is called.
    if (!formData.isEmpty()) {
        const qsizetype equals = formData.indexOf(u'=');
        if (equals >= 0) {
            const QString field = formData.left(equals);
            qsizetype end = formData.indexOf(u'&', equals + 1);
            if (end < 0)
                end = formData.size();
            // The value ends one character before the next field (or the end).
            QString value = formData.mid(equals + 1, qMax<qsizetype>(0, end - equals - 2));
            // Decoding comes before trimming, so that blanks that were encoded at either end are
            // cut as well.
            value = LumtekHTMLCtrl::URLDecode(value, 1).trimmed();
            if (field == QStringLiteral("helpsearchbar")) {
                PANELVIEWMESSAGE search;
                search.m_nResourceCtrlID = m_Request.m_nResourceCtrlID;
                search.m_sFirstText = value;
                // A search goes to the controllers and not to the panel, under the controller id
                // of the request now shown.
                GlobalResourceCtrl::InterpretGUICommand(&search, nullptr);
            }
        }
        return 1;
    }
    // For "openhelpitem:R13_G7" the colon is at 12, so the scheme is "openhelpitem" and the
    // argument "R13_G7". Later colons stay part of the argument.
    QString argument = link.mid(colon + 1);
    argument.replace(QStringLiteral("%20"), QStringLiteral(" "));
    if (scheme == QStringLiteral("openhelpitem") || scheme == QStringLiteral("openitem")) {
        Focusable* record = Focusable::GetFocusable_wGUID(argument);
        // A GUID that finds nothing, or finds another kind of record, sends no request, yet the
        // link still counts as handled.
        if (IsSectionOrTopic(record)) {
            PANELVIEWMESSAGE request;
            request.m_nResourceCtrlID = RCID_HELP;
            request.m_nCommand = PVM_HELP_PAGE;
            request.m_pFocusable = record;
            SendToPanel(&request);
        }
        return 1;
    }
    if (scheme == QStringLiteral("showhelphowtos")) {
        ShowPage(HELP_PAGE_HOWTOS);
        return 1;
    }
    if (scheme == QStringLiteral("showhelptagmap")) {
        // The argument becomes the first text that GeneratePage tests: empty asks for the tag map,
        // "printing" for the items with that tag.
        ShowPage(HELP_PAGE_TAGS, argument);
        return 1;
    }
    if (scheme == QStringLiteral("showhelphome")) {
        ShowPage(HELP_PAGE_HOME);
        return 1;
    }
    if (scheme == QStringLiteral("showonlinehelp")) {
        ShowPage(HELP_PAGE_ONLINE);
        return 1;
    }
    if (scheme == QStringLiteral("showabout")) {
        ShowPage(HELP_PAGE_ABOUT);
        return 1;
    }
    if (scheme == QStringLiteral("openbacknavpage")) {
        // The index counts from 0, so on the first page there is nothing to go back to.
        if (m_Request.m_nHistoryIndex >= 1) {
            --m_Request.m_nHistoryIndex;
            // A copy is sent so that the panel does not work on m_Request itself, which ReSetPVNM
            // may overwrite while the message is handled.
            PANELVIEWMESSAGE copy = m_Request;
            SendToPanel(&copy);
        }
        return 1;
    }
    if (scheme == QStringLiteral("opennextnavpage")) {
        // With 3 pages, index 1 moves on to 2; at 2 the test 3 < 3 fails and the page stays.
        if (m_Request.m_nHistoryIndex + 1 < m_nHistoryLength) {
            ++m_Request.m_nHistoryIndex;
            PANELVIEWMESSAGE copy = m_Request;
            SendToPanel(&copy);
        }
        return 1;
    }
    if (scheme == QStringLiteral("opennavpage")) {
        // Links count pages from 1, so "opennavpage:3" gives index 2. Text that is not a number
        // converts to 0 and gives -1, which leaves the index alone; the current request is then
        // sent again.
        const int index = argument.toInt() - 1;
        if (index >= 0 && index < m_nHistoryLength)
            m_Request.m_nHistoryIndex = index;
        PANELVIEWMESSAGE copy = m_Request;
        SendToPanel(&copy);
        return 1;
    }
    return 0;
}

// Put together on the first call and kept for later ones. A section or topic adds its title, as in
// "Support Center : Printing"; without such a record the plain caption stands.
QString HelpReportGenerator::GetDecorationCaption()
{
    if (!m_sCaption.isEmpty())
        return m_sCaption;
    m_sCaption = QStringLiteral("Support Center");
    if (IsSectionOrTopic(m_pCurrent))
        m_sCaption += QStringLiteral(" : ") + m_pCurrent->GetFieldString(HELPSECTION_TITLE, 0);
    return m_sCaption;
}

QString HelpReportGenerator::GetDecorationFileName()
{
    if (m_sFileName.isEmpty()) {
        // The number is drawn from 0 to 999 once, and the name is kept, so repeated calls on one
        // generator give the same file.
        m_sFileName = GlobalResourceCtrl::GetGlobalLumPath()
            + QStringLiteral("/Help/Help-%1.html").arg(QRandomGenerator::global()->bounded(1000));
    }
    return m_sFileName;
}

// A missing page, a missing tag and a tag without a value all give an empty text.
QString HelpReportGenerator::GetTagValue(PrintTemplate* page, const QString& name)
{
    PrintTag* tag = page ? page->GetTag(name) : nullptr;
    return tag ? tag->m_sValue : QString();
}

int HelpReportGenerator::GetTagValue_wInt(PrintTemplate* page, const QString& name)
{
    const QString text = GetTagValue(page, name);
    // -1 stands for a missing or empty value, whereas text that is not a number gives 0.
    return text.isEmpty() ? -1 : text.toInt();
}

QString HelpReportGenerator::GetTagAttribute(
    PrintTemplate* page, const QString& name, const QString& attribute)
{
    if (!page)
        return QString();
    // An empty name selects the page's root tag.
    PrintTag* tag = name.isEmpty() ? page->GetRootTag() : page->GetTag(name);
    return tag ? tag->GetAttribute(attribute) : QString();
}
