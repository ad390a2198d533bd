#include "controller/LumvioMessanger.h"

#include "controller/MainResourcesCtrl.h"
#include "controller/MakerService.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "download/DownloadCtrlConstants.h"
#include "feeds/PrintTag.h"
#include "feeds/PrintTemplate.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "platform/SafeShell.h"
#include "platform/WinMessages.h"
#include "utilities/Utility.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

namespace {

constexpr char TmpFolderName[] = "LumvioUser/Tmp";
constexpr char CacheFileName[] = "LumvioMessages.xml";
constexpr char BoxElement[] = "selfsidebox";
constexpr char ItemElement[] = "itemtodownload";
constexpr char IdAttribute[] = "id";
constexpr int HTTP_OK = 200;

// Guards the one messenger: its creation and end, and everything the home page reads.
QMutex& Guard()
{
    static QMutex mutex;
    return mutex;
}

LumvioMessanger* g_pMessanger = nullptr;

// Elements that would run or redirect something on the home page.
bool IsActiveElement(const QString& name)
{
    static const QStringList active { "script", "meta", "iframe", "frame", "frameset", "object",
        "embed", "base", "link", "style", "form" };
    return active.contains(name);
}

// A text of the maker's service as the home page may show it: markup made harmless, and
// nothing that begins with a scheme other than the web's and mail's.
QString SafeValue(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9+.\\-]*):\\S"));
    const QString value = Utility::ValidateString(text);
    const QRegularExpressionMatch match = scheme.match(value);
    if (!match.hasMatch())
        return value;
    const QString name = match.captured(1).toLower();
    if (name == u"http" || name == u"https" || name == u"mailto")
        return value;
    return QString();
}

// The message as a template, shaped as the element is but with safe texts only.
PrintTemplate* SafeTemplate(Tag* tag, bool cdata)
{
    auto* output = new PrintTemplate(tag->getName());
    if (PrintTag* root = output->GetRootTag()) {
        const QMap<QString, QString>& attributes = tag->getAttributes();
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
            if (it.key().isEmpty() || it.key().startsWith(u"on"))
                continue;
            const QString value = SafeValue(it.value());
            if (!value.isEmpty())
                root->AddTagAttribute(it.key(), value);
        }
    }
    for (Tag* child : tag->getChildren()) {
        if (IsActiveElement(child->getName()))
            continue;
        if (child->getChildren().isEmpty()) {
            output->AddTag(child->getName(), SafeValue(child->getValue()), cdata);
            continue;
        }
        PrintTemplate* nested = SafeTemplate(child, cdata);
        if (!output->AddPrintTemplate(nested))
            delete nested;
    }
    if (tag->getChildren().isEmpty() && output->GetRootTag()) {
        const QString value = SafeValue(tag->getValue());
        output->GetRootTag()->m_sValue = cdata ? PrintTag::WrapCData(value) : value;
    }
    return output;
}

// Whether a reference ("&name;", "&#10;", "&#x0A;") begins at the text's position.
bool IsReference(const QString& text, qsizetype at)
{
    qsizetype i = at + 1;
    const bool numeric = i < text.size() && text[i] == u'#';
    if (numeric)
        ++i;
    const bool hex = numeric && i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex)
        ++i;
    const auto part = [hex, numeric](char16_t c) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (hex)
            return digit || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        return numeric ? digit : digit || letter;
    };
    const qsizetype first = i;
    while (i < text.size() && part(text[i].unicode()))
        ++i;
    return i > first && i < text.size() && text[i] == u';' && (numeric || text[first].isLetter());
}

// An attribute value of a message template for the page. The values are the maker's
// texts made safe, references and all, as the element texts are; what would end the
// attribute or begin markup in it is escaped, and a "&" that begins no reference too.
QString PageAttribute(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'"')
            out += QStringLiteral("&quot;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'&' && !IsReference(value, i))
            out += QStringLiteral("&amp;");
        else
            out += c;
    }
    return out;
}

// The templates keep their attributes as they were made (a message is closed by its id
// as it stands); a copy that is written out has them escaped, each tag down the tree.
void EscapePageAttributes(PrintTag* tag)
{
    const QMap<QString, QString> attributes = tag->GetAttributes();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        tag->SetTagAttribute(it.key(), PageAttribute(it.value()));
    if (const PrintTemplate* children = tag->GetChildTemplate()) {
        for (PrintTag* child : children->GetTags()) {
            if (child != tag)
                EscapePageAttributes(child);
        }
    }
}

bool IsBox(Tag* message)
{
    return message->getName() == QLatin1String(BoxElement);
}

QString RootId(const PrintTemplate* output)
{
    return output->GetRootTag() ? output->GetRootTag()->GetAttribute(QLatin1String(IdAttribute))
                                : QString();
}

// Hands a reserved request to the download controller; gives its reference back when
// nobody takes it.
void QueueRequest(ComRequest* request)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_COM_QUEUE_REQUEST;
    message.m_nAttachedObject = reinterpret_cast<quintptr>(request);
    if (GlobalResourceCtrl::InterpretGUICommand(&message, nullptr))
        return;
    request->Release();
}

} // namespace

LumvioMessanger::LumvioMessanger()
    : m_bCDATAOff(Preferences::GetCurrentPreferencesBoolValue(Setting::UseXSLOnFly) ? 0 : 1)
    , m_sLastModified(
          Preferences::GetCurrentPreferencesStringValue(Setting::LumvioMessangerLastModDate))
    , m_sCachePath(TmpFolder() + u'/' + QLatin1String(CacheFileName))
{
}

LumvioMessanger::~LumvioMessanger()
{
    qDeleteAll(m_aShownTemplates);
    qDeleteAll(m_aNewTemplates);
}

void LumvioMessanger::Initialize()
{
    QMutexLocker locker(&Guard());
    if (g_pMessanger)
        return;
    auto* messanger = new LumvioMessanger;
    QDir().mkpath(TmpFolder());
    if (QFile::exists(messanger->m_sCachePath))
        messanger->m_sCachedDocument = Utility::ReadFile_wUTF8(messanger->m_sCachePath);
    messanger->CacheExistingMessages();
    g_pMessanger = messanger;
}

void LumvioMessanger::Destroy()
{
    QMutexLocker locker(&Guard());
    delete g_pMessanger;
    g_pMessanger = nullptr;
}

LumvioMessanger* LumvioMessanger::GetInstance()
{
    return g_pMessanger;
}

QString LumvioMessanger::TmpFolder()
{
    return GlobalResourceCtrl::GetGlobalLumPath() + u'/' + QLatin1String(TmpFolderName);
}

QString LumvioMessanger::ItemPath(const QString& address)
{
    if (MakerService().GetPage(address) != MakerService::MessageFilePage)
        return QString();
    const QString name = SafeShell::SanitizeFileName(QUrl(address).fileName());
    if (name.isEmpty() || name == QLatin1String(CacheFileName))
        return QString();
    const QString path = TmpFolder() + u'/' + name;
    return SafeShell::IsPathInside(path, TmpFolder()) ? path : QString();
}

void LumvioMessanger::DeleteItemFile(const QString& address)
{
    const QString path = ItemPath(address);
    if (!path.isEmpty())
        QFile::remove(path);
}

void LumvioMessanger::AddDocumentItems(Tag* message, QStringList* items) const
{
    if (!IsBox(message))
        return;
    for (Tag* child : message->getChildren()) {
        if (child->getName() != QLatin1String(ItemElement))
            continue;
        const QString address = child->getValue().trimmed();
        if (Utility::IsValidWebAddress(address) && !ItemPath(address).isEmpty()
            && !items->contains(address))
            items->append(address);
    }
}

void LumvioMessanger::CacheExistingMessages()
{
    RSSContentParser parser(m_sCachedDocument);
    const bool parsed
        = !m_sCachedDocument.isEmpty() && parser.parseDocument(1, 0) && parser.GetRootTag();
    if (!parsed) {
        // Without a usable copy the service must send its list again, whatever date the
        // last one had.
        m_sCachedDocument.clear();
        m_sLastModified.clear();
        Preferences::SetCurrentPreferencesStringValue(Setting::LumvioMessangerLastModDate, {});
        m_bCacheLoaded = 1;
        return;
    }
    for (Tag* message : parser.GetRootTag()->getChildren()) {
        m_aShownTemplates.append(SafeTemplate(message, m_bCDATAOff));
        AddDocumentItems(message, &m_aCachedItems);
    }
    m_bCacheLoaded = 1;
}

void LumvioMessanger::CheckRemoteServerForNewMessages()
{
    const MakerService service;
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    if (!service.IsAvailable() || !controller)
        return;
    MakerService::RunKind run = MakerService::UsualRun;
    if (MainResourcesCtrl::IsThisFirstRun())
        run = MakerService::FirstRun;
    else if (MainResourcesCtrl::IsThisFirstUpdateRun())
        run = MakerService::FirstRunAfterUpdate;
    auto* request = new ComRequest;
    request->m_sURL = service.GetMessageListAddress(run);
    request->m_nKind = REQUEST_KIND_FETCH;
    request->m_bNoActivity = 1;
    request->m_sLastModified = m_sLastModified;
    request->m_pNotifyThread = controller;
    request->Reserve();
    QueueRequest(request);
}

void LumvioMessanger::ProcessMessanges(ComRequest* request)
{
    if (!request || request->m_nStatus != HTTP_OK)
        return;
    const QString lastModified = request->m_sLastModified;
    const QString text = request->m_sResponse;
    {
        QMutexLocker locker(&Guard());
        const bool fresh
            = lastModified.isEmpty() ? text != m_sCachedDocument : lastModified != m_sLastModified;
        if (!fresh)
            return;
    }
    RSSContentParser parser(text);
    if (!parser.parseDocument(1, 0) || !parser.GetRootTag())
        return;
    QList<PrintTemplate*> templates;
    QStringList items;
    for (Tag* message : parser.GetRootTag()->getChildren()) {
        templates.append(SafeTemplate(message, m_bCDATAOff));
        AddDocumentItems(message, &items);
    }
    QString first;
    {
        QMutexLocker locker(&Guard());
        qDeleteAll(m_aNewTemplates);
        m_aNewTemplates = templates;
        // A newer document replaces one still waiting for its files.
        m_aPendingItems.clear();
        m_aPresentItems.clear();
        for (const QString& address : std::as_const(items)) {
            if (IsItemDownloaded(address))
                m_aPresentItems.append(address);
            else
                m_aPendingItems.append(address);
        }
        m_sLastModified = lastModified;
        m_sCachedDocument = text;
        if (!m_aPendingItems.isEmpty())
            first = m_aPendingItems.first();
    }
    FetchNextOrShow(first);
}

void LumvioMessanger::FetchNextOrShow(const QString& next)
{
    if (!next.isEmpty()) {
        DownloadMessageComponent(next);
        return;
    }
    // Every file is in: the document's date is kept only now, so one whose files never
    // arrive is asked for again after the next start.
    Preferences::SetCurrentPreferencesStringValue(
        Setting::LumvioMessangerLastModDate, m_sLastModified);
    InformHomeTab();
}

void LumvioMessanger::DownloadMessageComponent(const QString& address)
{
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    const QString path = ItemPath(address);
    if (!controller || path.isEmpty())
        return;
    // The file is kept under its own name: a stale copy must not make the new one unique.
    QFile::remove(path);
    auto* request = new ComRequest;
    request->m_sURL = address;
    request->m_nKind = REQUEST_KIND_EPISODE;
    request->m_bNoActivity = 1;
    request->m_bKeepFileName = 1;
    request->m_sIncompleteFolder = TmpFolder();
    request->m_pNotifyThread = controller;
    request->Reserve();
    if (controller->PostThreadMessage(WM_NEW_DOWNLOAD, 0, reinterpret_cast<LPARAM>(request)))
        return;
    request->Release();
}

void LumvioMessanger::ProcessDownloadedComponent(ComRequest* request)
{
    if (!request)
        return;
    QString next;
    {
        QMutexLocker locker(&Guard());
        if (!m_aPendingItems.removeOne(request->m_sURL))
            return;
        // A failed file counts as done: the messages go into use all the same.
        m_aPresentItems.append(request->m_sURL);
        if (!m_aPendingItems.isEmpty())
            next = m_aPendingItems.first();
    }
    FetchNextOrShow(next);
}

int LumvioMessanger::IsItemDownloaded(const QString& address)
{
    if (!m_aCachedItems.contains(address))
        return 0;
    const QString path = ItemPath(address);
    return !path.isEmpty() && QFile::exists(path) ? 1 : 0;
}

void LumvioMessanger::WriteCache(const QString& document)
{
    QSaveFile file(m_sCachePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(document.toUtf8());
    file.commit();
}

void LumvioMessanger::InformHomeTab()
{
    {
        QMutexLocker locker(&Guard());
        WriteCache(m_sCachedDocument);
        qDeleteAll(m_aShownTemplates);
        m_aShownTemplates = m_aNewTemplates;
        m_aNewTemplates.clear();
        for (const QString& address : std::as_const(m_aCachedItems)) {
            if (!m_aPresentItems.contains(address))
                DeleteItemFile(address);
        }
        // The files of the document now in use are the ones a later one may keep.
        m_aCachedItems = m_aPresentItems;
        m_aPresentItems.clear();
    }
    if (MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance())
        GlobalResourceCtrl::SendRC2PanelMessage(controller, PVNM_REFRESH, 0, nullptr);
}

void LumvioMessanger::GetLumvioMessagesInTemplates(PrintTemplate* page)
{
    QMutexLocker locker(&Guard());
    if (!g_pMessanger || !page)
        return;
    for (const PrintTemplate* shown : std::as_const(g_pMessanger->m_aShownTemplates)) {
        PrintTemplate* copy = PrintTemplate::CopyPrintTemplate(shown);
        // The copy is made of the children: the message's own id and text go along too,
        // or the home page could not close it.
        if (copy && copy->GetRootTag() && shown->GetRootTag()) {
            const QMap<QString, QString>& attributes = shown->GetRootTag()->GetAttributes();
            for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
                copy->GetRootTag()->AddTagAttribute(it.key(), PageAttribute(it.value()));
            copy->GetRootTag()->m_sValue = shown->GetRootTag()->m_sValue;
            for (PrintTag* tag : copy->GetTags())
                EscapePageAttributes(tag);
        }
        if (!page->AddPrintTemplate(copy))
            delete copy;
    }
}

void LumvioMessanger::HideLumvioMessage(const QString& id)
{
    QMutexLocker locker(&Guard());
    LumvioMessanger* self = g_pMessanger;
    if (!self || self->m_sCachedDocument.isEmpty() || id.isEmpty())
        return;
    // Also from a document still waiting for its files, or it would come back with it.
    for (QList<PrintTemplate*>* list : { &self->m_aShownTemplates, &self->m_aNewTemplates }) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (RootId(list->at(i)) == id) {
                delete list->takeAt(i);
                break;
            }
        }
    }
    RSSContentParser parser(self->m_sCachedDocument);
    if (!parser.parseDocument(1, 0) || !parser.GetRootTag())
        return;
    Tag* root = parser.GetRootTag();
    Tag* closed = nullptr;
    for (Tag* message : root->getChildren()) {
        if (IsBox(message) && message->attributeValue(QLatin1String(IdAttribute)) == id) {
            closed = message;
            break;
        }
    }
    if (!closed)
        return;
    QStringList items;
    self->AddDocumentItems(closed, &items);
    for (const QString& address : std::as_const(items)) {
        DeleteItemFile(address);
        self->m_aCachedItems.removeAll(address);
    }
    // The document again without the closed message.
    PrintTemplate document(root->getName());
    if (PrintTag* top = document.GetRootTag()) {
        const QMap<QString, QString>& attributes = root->getAttributes();
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            top->AddTagAttribute(it.key(), it.value());
    }
    for (Tag* message : root->getChildren()) {
        if (message == closed)
            continue;
        PrintTemplate* nested = message->Convert2PrintTemplate(true);
        if (!document.AddPrintTemplate(nested))
            delete nested;
    }
    self->m_sCachedDocument = document.FlushTemplate(false);
    self->WriteCache(self->m_sCachedDocument);
}

QStringList LumvioMessanger::GetPendingItems() const
{
    QMutexLocker locker(&Guard());
    return m_aPendingItems;
}

QStringList LumvioMessanger::GetCachedItems() const
{
    QMutexLocker locker(&Guard());
    return m_aCachedItems;
}
