/*
 * Turns a page request into the text of a home tab page and the path of the file it belongs in.
 * GeneratePage stores the request, fills a tree with the tabs and the content for its page code,
 * and ProduceText writes that tree out, either as XML that names a style sheet or transformed here
 * by a decorator the constructor loaded. m_bHTMLMode makes that choice and also decides how values
 * enter the tree, so both ends must agree on it. The builders read m_CurrentRequest and leave
 * their results in members, so the request has to be stored before they run. Help pages read from
 * a file go round the tree through m_sHelpText.
 */
#include "home/HomePageGenerator.h"

#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "feeds/PrintTag.h"
#include "feeds/PrintTemplate.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/HelpReportGenerator.h"
#include "framework/Preferences.h"
#include "home/HomePageConstants.h"
#include "home/PageText.h"
#include "platform/SafeShell.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/Utility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

const QString PageRootName = QStringLiteral("home");
// The declaration promises UTF-8, so the returned text has to be written to its file in that
// encoding.
const QString XmlDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
// The decorator names serve twice: the constructor loads the files by them, and
// StylesheetInstruction puts them into the pages of the XML mode.
const QString LumvioDecoratorName = QStringLiteral("LumvioDecorator.xsl");
const QString PlenvorDecoratorName = QStringLiteral("PlenvorDecorator.xsl");
const QString RatingsDecoratorName = QStringLiteral("RatingsDecorator.xsl");
const QString TagHighlightsDecoratorName = QStringLiteral("TagHighlightsDecorator.xsl");
const QString DirectoryDecoratorName = QStringLiteral("DirectoryDecorator.xsl");
const QString HelpDecoratorName = QStringLiteral("HelpDecorator.xsl");

// Where the pages and their files live inside the data folder, and where the program's
// own copies of those files are shipped beside it.
const QString TmpFolder = QStringLiteral("/LumvioUser/Tmp");
const QString HelpFolder = QStringLiteral("/Help");
const QString ShippedPagesFolder = QStringLiteral("/HomePages");
// Same text as HelpFolder but on another base: this one hangs under the program's folder,
// HelpFolder under the data folder.
const QString ShippedHelpFolder = QStringLiteral("/Help");

// Fields of a post or episode display form that hold the feed's own HTML.
bool IsPostHTML(const QString& name)
{
    return name == QLatin1String("desc") || name == QLatin1String("encodedcontent");
}

// Shown in the transform mode when the tree cannot be turned into a document. The style sheet link
// is relative, so it resolves beside the page file.
const QString ErrorPageText = QStringLiteral(
    "<html><head><meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=utf-8\"></head>"
    "<body>"
    "<LINK href=\"PostStyle.css\" rel=stylesheet>"
    "<table width=100%><tr><td class=EpisodeContent align=center>"
    "<br><br><br><br><br><br><br><br>"
    "<h3>Error occured while creating this page. <br/><br/>Please refresh...</h3>"
    "</td></tr></table>"
    "</body></html>");

// Copies every shipped file into the folder when the copy is missing or older.
void CopyNewerFiles(const QString& shipped, const QString& target)
{
    const QDir from(shipped);
    // A program folder without these files is accepted; copies made earlier stay as they are.
    if (!from.exists())
        return;
    QDir().mkpath(target);
    const QFileInfoList files = from.entryInfoList(QDir::Files);
    for (const QFileInfo& file : files) {
        const QString copy = target + u'/' + file.fileName();
        const QFileInfo existing(copy);
        // Equal times count as up to date, so only a strictly newer shipped file replaces a copy.
        if (existing.exists() && existing.lastModified() >= file.lastModified())
            continue;
        // QFile::copy refuses to overwrite, so the old copy has to go first.
        QFile::remove(copy);
        // Shipped files may be read-only; the copies are the user's.
        if (QFile::copy(file.filePath(), copy))
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    }
}

// One fixed tab: its label, its link and up to three page codes that show it as selected. Unused
// places hold 0, which AddTabs must not take for a match.
struct TabEntry {
    const char16_t* m_pLabel;
    const char16_t* m_pLink;
    int m_aSelectedFor[3];
};

constexpr TabEntry Tabs[] = {
    { u"Latest", u"showhome:", { PVM_HOME_PAGE, 0, 0 } },
    { u"Ratings", u"showratings:", { PVM_RATINGS_PAGE, 0, 0 } },
    { u"Search", u"showsearch:",
        { PVM_SERVICE_LISTING_PAGE, PVM_SEARCH_INSIDE_PAGE, PVM_TAG_LISTING_PAGE } },
    { u"Directory", u"showdirectory:", { PVM_DIRECTORY_PAGE, 0, 0 } },
};

} // namespace

// Builds the generator in a fixed order: the page files are put into the data folder before the
// decorators are loaded from there, and m_bReady is set last because GeneratePage returns nothing
// until then. The help generator starts with a bare help request and gets the real one from
// SetPageRequest.
HomePageGenerator::HomePageGenerator(IIPanel* panel)
    : m_pPanel(panel)
{
    PANELVIEWMESSAGE help;
    help.m_nResourceCtrlID = RCID_HELP;
    help.m_nCommand = PVM_HELP_PAGE;
    m_pHelpGenerator = new HelpReportGenerator(&help, panel);
    m_nPageSize = Preferences::GetCurrentPreferencesIntValue(Setting::HighlightsSize);

    ProvidePageFiles();
    const QString folder = GlobalResourceCtrl::GetGlobalLumPath() + TmpFolder + u'/';
    const std::pair<CXMLFile*, QString> decorators[] = {
        { &m_xLumvioDecorator, LumvioDecoratorName },
        { &m_xPlenvorDecorator, PlenvorDecoratorName },
        { &m_xTagHighlightsDecorator, TagHighlightsDecoratorName },
        { &m_xRatingsDecorator, RatingsDecoratorName },
        { &m_xDirectoryDecorator, DirectoryDecoratorName },
    };
    // A missing decorator file is no error here. The object stays unloaded, and ProduceText asks
    // IsLoaded before it transforms with it.
    for (const auto& [decorator, name] : decorators) {
        if (QFile::exists(folder + name))
            decorator->LoadFile(folder + name);
    }

    // The mode governs the escaping of values, the extension of the page file and the way the tree
    // is written, so it must not change while a page is being built.
    m_bHTMLMode = Preferences::GetCurrentPreferencesBoolValue(Setting::UseXSLOnFly);
    m_bReady = 1;
}

HomePageGenerator::~HomePageGenerator()
{
    // A full reset gives back the records and the service answer this object still holds.
    ResetPageData(1);
    CancelServiceRequest();
    delete m_pHelpGenerator;
}

void HomePageGenerator::ProvidePageFiles()
{
    const QString data = GlobalResourceCtrl::GetGlobalLumPath();
    // Without a data folder the targets would become paths at the root of the drive.
    if (data.isEmpty())
        return;
    const QString program = QCoreApplication::applicationDirPath();
    CopyNewerFiles(program + ShippedPagesFolder, data + TmpFolder);
    // Help pages name the same style sheet and the help decorator beside themselves.
    CopyNewerFiles(program + ShippedPagesFolder, data + HelpFolder);
    CopyNewerFiles(program + ShippedHelpFolder, data + HelpFolder);
}

// ---------------------------------------------------------------------------------------
// Values in the page tree. In the transform mode the document object escapes every text,
// so values stay as they are; in the XML mode the tree is written as stored, so plain
// values are escaped here and HTML goes into character data.

QString HomePageGenerator::PlainValue(const QString& text) const
{
    // Expects raw text. A value escaped beforehand would be escaped a second time in the XML mode.
    return m_bHTMLMode ? text : PageText::Escape(text);
}

QString HomePageGenerator::MarkupValue(const QString& html) const
{
    // Empty HTML is returned as it is, so no empty character data section is written.
    if (m_bHTMLMode || html.isEmpty())
        return html;
    return PrintTag::WrapCData(PageText::XmlChars(html));
}

PrintTag* HomePageGenerator::AddPlain(
    PrintTemplate* page, const QString& name, const QString& text) const
{
    return page->AddTag(name, PlainValue(text));
}

PrintTag* HomePageGenerator::AddMarkup(
    PrintTemplate* page, const QString& name, const QString& html) const
{
    return page->AddTag(name, MarkupValue(html));
}

void HomePageGenerator::SetPlainAttribute(
    PrintTag* tag, const QString& name, const QString& value) const
{
    // A null tag is let through, so callers can pass on the result of a lookup without testing it.
    if (tag)
        tag->SetTagAttribute(name, PlainValue(value));
}

// Adds a named, empty template to the page and returns it for filling. The page keeps it, so
// callers must not delete it.
PrintTemplate* HomePageGenerator::AddBlock(PrintTemplate* page, const QString& name) const
{
    auto* block = new PrintTemplate(name);
    page->AddPrintTemplate(block);
    return block;
}

namespace {

// Escapes every value and attribute of a display form for the XML mode; the post's HTML
// fields become character data.
void PrepareForXML(PrintTemplate* tree)
{
    if (PrintTag* root = tree->GetRootTag()) {
        for (auto it = root->GetAttributes().cbegin(); it != root->GetAttributes().cend(); ++it)
            root->SetTagAttribute(it.key(), PageText::Escape(it.value()));
    }
    for (PrintTag* tag : tree->GetTags()) {
        // A tag may carry the very tree being walked as its child template; without the comparison
        // the recursion would never end. A real nested template is handled by the recursive call,
        // so its tag is not treated as a plain value.
        if (PrintTemplate* nested = tag->GetChildTemplate(); nested && nested != tree) {
            PrepareForXML(nested);
            continue;
        }
        // The loop walks a copy because SetTagAttribute changes the tag's own attributes
        // meanwhile.
        const QMap<QString, QString> attributes = tag->GetAttributes();
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            tag->SetTagAttribute(it.key(), PageText::Escape(it.value()));
        if (tag->m_sValue.isEmpty())
            continue;
        // Each value is rewritten in place, so the tree may pass through here only once; a second
        // pass would escape the escapes.
        tag->m_sValue = IsPostHTML(tag->GetName())
            ? PrintTag::WrapCData(PageText::XmlChars(tag->m_sValue))
            : PageText::Escape(tag->m_sValue);
    }
}

void SanitisePostHTML(PrintTemplate* tree, const QString& postAddress)
{
    for (PrintTag* tag : tree->GetTags()) {
        if (IsPostHTML(tag->GetName()) && !tag->m_sValue.isEmpty())
            tag->m_sValue = Utility::ValidateString(tag->m_sValue, postAddress);
    }
}

} // namespace

// Gives the record's display form ready for the page tree, or null when there is no record or it
// yields no form, so callers have to test the result. forXML belongs to the XML mode only: in the
// transform mode the document object escapes the text itself, and it would be escaped twice.
PrintTemplate* HomePageGenerator::DecorateForPage(Focusable* record, bool forXML) const
{
    if (!record)
        return nullptr;
    PrintTemplate* tree = record->DecorateFocusable(0);
    if (!tree)
        return nullptr;
    // The address is read before PrepareForXML escapes it, and the HTML fields go through
    // ValidateString while they are still plain HTML and not yet wrapped as character data.
    PrintTag* link = tree->GetTag(QStringLiteral("link"));
    SanitisePostHTML(tree, link ? link->m_sValue : QString());
    if (forXML)
        PrepareForXML(tree);
    return tree;
}

// Rebuilds a tag of a service answer, with its children, as a template tree. Attributes and
// children whose names are not valid in XML are dropped, a child together with everything below
// it. The caller owns the returned tree until a parent template accepts it.
PrintTemplate* HomePageGenerator::ConvertAnswer(const Tag* tag) const
{
    auto* tree = new PrintTemplate(const_cast<Tag*>(tag)->getName());
    PrintTag* root = tree->GetRootTag();
    for (const auto& [name, value] : tag->GetAttributeList()) {
        if (PageText::IsXmlName(name))
            SetPlainAttribute(root, name, PageText::XmlText(value));
    }
    for (const Tag* child : tag->getChildren()) {
        const QString name = const_cast<Tag*>(child)->getName();
        if (!PageText::IsXmlName(name))
            continue;
        PrintTemplate* nested = ConvertAnswer(child);
        // A parent that accepts the nested tree takes it over; a refused one is still ours and is
        // deleted.
        if (!tree->AddPrintTemplate(nested))
            delete nested;
    }
    // Only a tag without children keeps its text; text standing between child tags is not carried
    // over. A leaf named content is taken as HTML and goes through ValidateString, any other leaf
    // as plain text.
    if (tag->getChildren().isEmpty()) {
        const QString value = PageText::XmlText(const_cast<Tag*>(tag)->getValue());
        if (root->GetName() == QLatin1String("content"))
            root->m_sValue = MarkupValue(Utility::ValidateString(value));
        else
            root->m_sValue = PlainValue(value);
    }
    return tree;
}

// ---------------------------------------------------------------------------------------

void HomePageGenerator::SetPageRequest(const PANELVIEWMESSAGE* request)
{
    // A null request leaves the current one in force.
    if (!request)
        return;
    m_CurrentRequest = *request;
    // The help generator keeps a request of its own, which has to follow ours before AddHelpPage
    // calls it.
    if (request->m_nCommand == PVM_HELP_PAGE)
        m_pHelpGenerator->ReSetPVNM(request);
}

void HomePageGenerator::ReleaseAll(QList<Focusable*>* records)
{
    // The list is emptied before the first release, so code reached from Release finds no
    // half-released records in it. The list must not hold null entries.
    const QList<Focusable*> taken = std::exchange(*records, {});
    for (Focusable* record : taken)
        record->Release(nullptr);
}

// Drops what the last page gathered. With full at 0 the service answer, the found items and the
// highlight groups survive, while the latest lists and the shown site's details go in either case.
void HomePageGenerator::ResetPageData(int full)
{
    if (full) {
        delete m_pServiceAnswer;
        m_pServiceAnswer = nullptr;
        ReleaseAll(&m_aFoundItems);
        // The groups are lists on the heap: their records are released first, then each list
        // itself is deleted.
        const auto groups = std::exchange(m_aHighlightGroups, {});
        for (QList<Focusable*>* group : groups) {
            ReleaseAll(group);
            delete group;
        }
    }
    // This list is only emptied; no reference is released for its entries.
    m_aListedItems.clear();
    ReleaseAll(&m_aLatestPosts);
    ReleaseAll(&m_aLatestAudios);
    ReleaseAll(&m_aLatestVideos);
    m_sShownSiteCategory.clear();
    m_sShownSiteAddress.clear();
    m_bShownSiteSubscribed = 0;
}

// Writes the tab row and marks the tab of the current page, so SetPageRequest must have run. With
// PVM_TAG_LISTING_PAGE, 20007, the third entry matches and Search is selected; PVM_RESERVED_PAGE
// matches no entry and leaves all tabs unselected.
void HomePageGenerator::AddTabs(PrintTemplate* page)
{
    PrintTemplate* tabs = AddBlock(page, QStringLiteral("tabs"));
    const int code = m_CurrentRequest.m_nCommand;
    // Labels and links enter the tree without PlainValue, so a new one must not contain characters
    // that XML reserves.
    auto addTab = [&](const QString& label, const QString& link, bool selected) {
        PrintTag* tab = tabs->AddTag(QStringLiteral("tab"), label);
        tab->SetTagAttribute(QStringLiteral("href"), link);
        if (selected)
            tab->SetTagAttribute(QStringLiteral("selected"), QStringLiteral("yes"));
    };
    for (const TabEntry& entry : Tabs) {
        // The test for 0 keeps a request without a command from matching the zeros that fill up
        // m_aSelectedFor.
        const bool selected = code != 0
            && std::find(std::begin(entry.m_aSelectedFor), std::end(entry.m_aSelectedFor), code)
                != std::end(entry.m_aSelectedFor);
        addTab(QString::fromUtf16(entry.m_pLabel), QString::fromUtf16(entry.m_pLink), selected);
    }
    // The help tab exists only while a help page is shown, and is then the selected one.
    if (code == PVM_HELP_PAGE)
        addTab(QStringLiteral("Lumvio Help"), QStringLiteral("showhelphome:"), true);
}

QString HomePageGenerator::StylesheetInstruction(const QString& decorator) const
{
    // The href is a bare file name, so the browser looks for the decorator beside the page file.
    // The transform mode does not use this header.
    return QStringLiteral("<?xml-stylesheet type=\"text/xsl\" href=\"%1\"?>\n\n").arg(decorator);
}

// Must name the same decorator for a page code as the instruction GeneratePage puts into the
// header, or the two modes would show a page differently. The default serves the home page, the
// reserved page and unknown codes.
CXMLFile* HomePageGenerator::DecoratorOf(int code)
{
    switch (code) {
    case PVM_SERVICE_LISTING_PAGE:
    case PVM_SEARCH_INSIDE_PAGE:
        return &m_xPlenvorDecorator;
    case PVM_DIRECTORY_PAGE:
        return &m_xDirectoryDecorator;
    case PVM_RATINGS_PAGE:
        return &m_xRatingsDecorator;
    case PVM_TAG_LISTING_PAGE:
        return &m_xTagHighlightsDecorator;
    default:
        return &m_xLumvioDecorator;
    }
}

// Returns the page's text and leaves its file path in m_sPageFilePath and its address in
// m_sPageURL. The result is empty when the generator is not ready or there is no request, and the
// paths then still belong to the page before.
QString HomePageGenerator::GeneratePage(const PANELVIEWMESSAGE* request)
{
    if (!m_bReady || !request)
        return QString();
    PrintTemplate page(PageRootName);
    // A page built while a listing is awaited replaces it: its answer is not shown.
    CancelServiceRequest();
    SetPageRequest(request);
    m_sHelpText.clear();
    m_bHelpIsHTML = false;

    const int code = request->m_nCommand;
    QString header = XmlDeclaration;
    const QString data = GlobalResourceCtrl::GetGlobalLumPath();
    // These are the paths of the ordinary pages. AddHelpPage replaces both with a temporary file
    // in the help folder.
    m_sPageFilePath = data + TmpFolder
        + (m_bHTMLMode && code != PVM_HELP_PAGE ? QStringLiteral("/home.html")
                                                : QStringLiteral("/home.xml"));
    m_sPageURL = m_sPageFilePath;
    AddTabs(&page);

    switch (code) {
    case PVM_HELP_PAGE:
        AddHelpPage(&page, &header);
        break;
    case PVM_HOME_PAGE:
        header += StylesheetInstruction(LumvioDecoratorName);
        ResetPageData(1);
        AddHomeContent(&page);
        break;
    case PVM_SERVICE_LISTING_PAGE:
        header += StylesheetInstruction(PlenvorDecoratorName);
        ResetPageData(1);
        AddServiceListingPage(&page);
        break;
    case PVM_DIRECTORY_PAGE:
        header += StylesheetInstruction(DirectoryDecoratorName);
        ResetPageData(1);
        AddDirectoryPage(&page);
        break;
    case PVM_RESERVED_PAGE:
        header += StylesheetInstruction(LumvioDecoratorName);
        ResetPageData(1);
        AddHighlightsPage(&page);
        break;
    // Unlike the other pages, this one gets no full reset here, so the service answer and the
    // found items are not dropped before AddSearchInsidePage starts.
    case PVM_SEARCH_INSIDE_PAGE:
        header += StylesheetInstruction(PlenvorDecoratorName);
        AddSearchInsidePage(&page);
        break;
    case PVM_RATINGS_PAGE:
        header += StylesheetInstruction(RatingsDecoratorName);
        ResetPageData(1);
        AddRatingsPage(&page);
        break;
    case PVM_TAG_LISTING_PAGE:
        header += StylesheetInstruction(TagHighlightsDecoratorName);
        ResetPageData(1);
        AddTagListingPage(&page);
        break;
    // An unknown code still gives a page, with the tabs alone and no style sheet in its header.
    default:
        break;
    }
    return ProduceText(&page, code, header);
}

// Picks the output in order of precedence: the text of a help file, then the tree as XML, then the
// transformed tree.
QString HomePageGenerator::ProduceText(PrintTemplate* page, int code, const QString& header)
{
    // A help file is a finished page, so the header and the tree with its tabs are left out.
    if (!m_sHelpText.isEmpty())
        return m_sHelpText;
    // Help pages are written as XML in the transform mode too, which is why their header always
    // matters.
    if (!m_bHTMLMode || code == PVM_HELP_PAGE)
        return header + page->FlushTemplate(false);

    CXMLFile document;
    document.EmptyDocument();
    _xmlNode* root = nullptr;
    if (!page->FlushTemplateIntoXMLFile(&document, nullptr, &root, false) || !root)
        return ErrorPageText;
    CXMLFile* decorator = DecoratorOf(code);
    QString text;
    if (decorator->IsLoaded())
        document.TransformNode(decorator, text);
    return text;
}

// ---------------------------------------------------------------------------------------
// Help pages

QString HomePageGenerator::TemporaryHelpPath() const
{
    // The number runs from 0 to 999 and is drawn anew on each call, so callers store the path once
    // and derive the address from the stored value.
    return GlobalResourceCtrl::GetGlobalLumPath() + HelpFolder
        + QStringLiteral("/TmpHelp-%1.xml").arg(QRandomGenerator::global()->bounded(1000));
}

// Serves two kinds of help page. A request with a record, or one of kind HELPPAGE_HOWTOS or
// HELPPAGE_TAG_LISTING, is built into the tree by the help generator; any other is read from a
// file by ReadHelpFile.
void HomePageGenerator::AddHelpPage(PrintTemplate* page, QString* header)
{
    *header += StylesheetInstruction(LumvioDecoratorName);
    ResetPageData(1);
    const PANELVIEWMESSAGE& request = m_CurrentRequest;
    // The header is assigned here, not extended, because it already names the other decorator and
    // a page should name one.
    if (request.m_pFocusable || request.m_nParam == HELPPAGE_HOWTOS
        || request.m_nParam == HELPPAGE_TAG_LISTING) {
        *header = XmlDeclaration + StylesheetInstruction(HelpDecoratorName);
        m_pHelpGenerator->GeneratePage(page);
        m_sPageFilePath = TemporaryHelpPath();
        m_sPageURL = m_sPageFilePath;
        return;
    }
    // The about kind wins over the link text, and an empty link text opens home.xml.
    ReadHelpFile(request.m_nParam == HELPPAGE_ABOUT ? QStringLiteral("AboutLumvio.html")
            : request.m_sFirstText.isEmpty()        ? QStringLiteral("home.xml")
                                                    : request.m_sFirstText);
}

void HomePageGenerator::ReadHelpFile(const QString& linkText)
{
    m_sHelpPageTitle.clear();
    const QString folder = GlobalResourceCtrl::GetGlobalLumPath() + HelpFolder;
    // Decoding comes before the split, so the file name is checked and opened in its decoded form.
    QString name = LumtekHTMLCtrl::URLDecode(linkText, 1);
    QString anchor;
    // The anchor keeps its hash sign. From faq.xml#setup the name becomes faq.xml and the anchor
    // #setup, which goes into m_sPageURL but not into the file path.
    if (const qsizetype hash = name.lastIndexOf(u'#'); hash >= 0) {
        anchor = name.mid(hash);
        name.truncate(hash);
    }
    // Set before the checks below, so a missing help file also leaves a path and an address for
    // the page.
    m_sPageFilePath = TemporaryHelpPath();
    m_sPageURL = m_sPageFilePath + anchor;

    // A link names a file of the help folder; one that leads anywhere else is missing.
    const QString path = folder + u'/' + name;
    // On return m_sHelpText is still empty, as GeneratePage left it, so ProduceText falls back to
    // the tree, which holds only the tabs.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || !SafeShell::IsPathInside(path, folder)
        || !QFileInfo(path).isFile())
        return;
    QString text = Utility::ReadFileContent(path);
    const qsizetype xml = name.indexOf(QLatin1String(".xml"));
    // The extension must end the name: in home.xml it starts at 4, and the length 8 less 4 is 4 as
    // well.
    if (xml >= 0 && xml == name.size() - 4) {
        const qsizetype start = text.indexOf(QLatin1String("<title>"));
        const qsizetype end = text.indexOf(QLatin1String("</title>"));
        // The opening title tag is seven characters long. With start at 40 and end at 52, the
        // title is the 5 characters from 47 on. A file without a proper pair leaves the title
        // empty.
        if (start >= 0 && end > start)
            m_sHelpPageTitle = text.mid(start + 7, end - start - 7);
        text.remove(QStringLiteral("<tab href=\"showhighlights:\">Highlights</tab>"));
    } else {
        // Any other file counts as HTML, keeps its text unchanged and gives no page title.
        m_bHelpIsHTML = true;
    }
    m_sHelpText = text;
}
