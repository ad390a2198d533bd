/*
 * Reads an outline list from the page before it, shows it as a check-box tree and turns the
 * checked rows into new folder and feed items. OnSetActive runs Rebuild when the source has
 * changed; Rebuild parses the text and AddOutline adds the rows, folder by folder. m_mRowOutlines
 * leads from a row back to its outline, which lives in m_pOPML, and OnWizardFinish follows it to
 * build the items. The host must set one of the two page pointers before OnInitDialog, whose info
 * text depends on it. UpdateFinish keeps the Finish button in step with the check boxes.
 */
#include "dialogs/CWizardPodcastSelection.h"

#include "controller/MainResourcesCtrl.h"
#include "controls/FocusableTreeListCtrl.h"
#include "controls/RowItem.h"
#include "controls/TreeListCtrlConstants.h"
#include "controls/WizardManager.h"
#include "database/RelationIds.h"
#include "dialogs/CWizardLocateOPMLFile.h"
#include "dialogs/CWizardNewFeedFromBloglines.h"
#include "feeds/FeedText.h"
#include "feeds/OPML.h"
#include "feeds/OPMLOutline.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"
#include "platform/DialogUnits.h"
#include "platform/ThreadMessage.h"
#include "resources/LumvioSkin.h"
#include "utilities/Utility.h"
#include "utilities/XmlFileText.h"

#include <QLabel>
#include <QPushButton>

namespace {

// List style: check descendants, no header, no sort shade, text margin, edge, unsorted.
constexpr quint32 SelectionListStyle = 0x35e0;
constexpr int SelectionRowHeight = 19;
constexpr unsigned TreeImagesBitmap = 5003;
constexpr int TreeImageWidth = 16;
constexpr int TreeColumnWidth = 200;

const QString OpmlEnding = QStringLiteral(".opml");

// Looks at the text from the last dot on: "list.opml" gives ".opml" and matches, "list.opml?x=1"
// gives ".opml?x=1" and does not. Without a dot, lastIndexOf gives -1 and mid returns the whole
// text, which cannot match.
bool IsOPMLAddress(const QString& address)
{
    // Compared exactly: a list in capitals is taken as a plain feed.
    return address.mid(address.lastIndexOf(u'.')) == OpmlEnding;
}

// The outline's text with character references ("&#233;", as exports write them) read.
QString OutlineCaption(const OPMLOutline* outline, const QString& address)
{
    // The text comes first, then the title, then the address; a folder has no address, so one
    // without either name gets an empty caption.
    QString caption = outline->m_sText.trimmed();
    if (caption.isEmpty())
        caption = outline->m_sTitle.trimmed();
    return caption.isEmpty() ? address : FeedText::DecodeXmlEntities(caption);
}

} // namespace

CWizardPodcastSelection::CWizardPodcastSelection(QWidget* parent)
    : WizardPage(IDD, parent)
{
}

// Defaulted here and not in the header, because m_pOPML can be deleted only where OPML is a
// complete type.
CWizardPodcastSelection::~CWizardPodcastSelection() = default;

QString CWizardPodcastSelection::AddressKey(const QString& address)
{
    QString key = address.trimmed();
    if (key.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        key.prepend(QStringLiteral("http://"));
    return key.toLower();
}

QString CWizardPodcastSelection::FeedAddress(OPMLOutline* outline) const
{
    return outline->m_sXmlUrl.trimmed();
}

int CWizardPodcastSelection::OnInitDialog()
{
    const DialogUnits units(font());
    resize(units.X(340), units.Y(185));
    m_pInfo = units.AddStatic(this, QString(), { 7, 4, 326, 18 });
    m_pInfo->setObjectName(QString::number(IDC_INFO));
    m_pInfo->setWordWrap(true);
    auto* placeholder = units.AddStatic(this, QString(), { 7, 24, 326, 136 });
    placeholder->setObjectName(QString::number(IDC_PODCAST_LIST));
    auto* invert = new QPushButton(QStringLiteral("&Invert Selection"), this);
    invert->setObjectName(QString::number(IDC_INVERT));
    invert->setGeometry(units.Rect(7, 165, 70, 14));
    invert->setAutoDefault(false);
    connect(invert, &QPushButton::clicked, this, [this] { OnInvertSelection(); });

    m_ctrlPodcastList = new FocusableTreeListCtrl();
    m_ctrlPodcastList->m_bNotifyParent = 1;
    m_ctrlPodcastList->m_dwStyle |= SelectionListStyle;
    m_ctrlPodcastList->SetRowHeight(SelectionRowHeight);
    LoadLumvioSkin();
    m_ctrlPodcastList->SetListImage(TreeImagesBitmap, TreeImageWidth, 1);
    m_ctrlPodcastList->m_bNoPropertiesMenu = 1;
    m_ctrlPodcastList->InsertHeaderColumn(
        0, TreeColumnWidth, QString(), TLCF_TREE_COLUMN | TLCF_CHECKBOX, 0, 0, 0);
    m_ctrlPodcastList->CreateFromStatic(IDC_PODCAST_LIST, this);

    m_sInfoText = m_pBloglinesPage
        ? QStringLiteral("Your Bloglines subscriptions are listed below. Please select the ones "
                         "you like to add to Lumvio")
        : QStringLiteral("Podcasts inside given OPML file are listed below. Please select the "
                         "ones you like to add to Lumvio");
    m_pInfo->setText(m_sInfoText);
    return 1;
}

bool CWizardPodcastSelection::NeedsRebuild() const
{
    if (m_sLoadedPath.isEmpty())
        return true;
    // Reached for a local file: the list is stale when another location was chosen or a fetched
    // text has come in since.
    if (m_pLocatePage
        && (m_pLocatePage->m_sOPMLLocation != m_sLoadedPath
            || m_pLocatePage->m_sOPMLContent != m_sLoadedContent))
        return true;
    return m_pBloglinesPage && m_pBloglinesPage->m_sSubscriptionList != m_sLoadedContent;
}

void CWizardPodcastSelection::OnSetActive()
{
    if (NeedsRebuild())
        Rebuild();
    UpdateFinish();
}

void CWizardPodcastSelection::Rebuild()
{
    QString text;
    // A fetched text goes before the location, since the location it came from is a web address
    // and not a file to read.
    if (m_pLocatePage && !m_pLocatePage->m_sOPMLContent.isEmpty()) {
        m_sLoadedContent = m_pLocatePage->m_sOPMLContent;
        m_sLoadedPath.clear();
        text = m_sLoadedContent;
    } else if (m_pBloglinesPage && !m_pBloglinesPage->m_sSubscriptionList.isEmpty()) {
        m_sLoadedContent = m_pBloglinesPage->m_sSubscriptionList;
        m_sLoadedPath.clear();
        text = m_sLoadedContent;
    } else if (m_pLocatePage) {
        m_sLoadedPath = m_pLocatePage->m_sOPMLLocation;
        m_sLoadedContent.clear();
        text = ReadXmlFileContent(m_sLoadedPath);
    }
    // Emptied before the text is tested, so a missing or unreadable list leaves an empty page and
    // not the rows of the last one. The maps go before m_pOPML, whose outlines m_mRowOutlines
    // points to.
    m_ctrlPodcastList->ClearPanel(1, 0);
    m_ctrlPodcastList->DeleteAllRows();
    m_mRowOutlines.clear();
    m_mListedAddresses.clear();
    m_pOPML.reset();
    if (text.isEmpty())
        return;

    RSSContentParser reader(text);
    if (!reader.parseDocument(1, 0))
        return;
    Tag* root = reader.GetRootTag();
    if (!root)
        return;
    m_pOPML = std::make_unique<OPML>();
    if (Tag* body = root->getChildTag(QStringLiteral("body")))
        m_pOPML->SetBody(body, &reader);
    for (OPMLOutline* outline : std::as_const(m_pOPML->m_aOutlines)) {
        const QString key = AddressKey(FeedAddress(outline));
        // An empty key is a folder and is never taken for a repeat; a feed already listed, at any
        // depth, is left out.
        if (!key.isEmpty() && m_mListedAddresses.contains(key))
            continue;
        AddOutline(outline, nullptr);
    }
    m_ctrlPodcastList->FinishCumulativeInsertion();
    m_ctrlPodcastList->ExpandAllRows(1, 0);
}

void CWizardPodcastSelection::AddOutline(OPMLOutline* outline, RowItem* parentRow)
{
    QString address = FeedAddress(outline);
    // An outline without address or children is an empty folder: nothing to offer.
    if (address.isEmpty() && outline->m_aChildren.isEmpty())
        return;
    RowItem* row = m_ctrlPodcastList->CreateRow();
    // A folder is listed before its children, so it stays even when all of them turn out to be
    // repeats. An outline with an address becomes a single row and its children are not read.
    if (address.isEmpty()) {
        row->SetTextColumn(0, OutlineCaption(outline, address), IMAGE_FOLDER, 1, 0);
        m_ctrlPodcastList->InsertRow(row, parentRow, 1);
        m_mRowOutlines.insert(row, outline);
        for (OPMLOutline* child : std::as_const(outline->m_aChildren)) {
            const QString key = AddressKey(FeedAddress(child));
            if (!key.isEmpty() && m_mListedAddresses.contains(key))
                continue;
            AddOutline(child, row);
        }
        return;
    }
    m_mListedAddresses.insert(AddressKey(address), 1);
    if (address.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        address.prepend(QStringLiteral("http://"));
    // The item is made from the completed address.
    outline->m_sXmlUrl = address;
    const bool list = IsOPMLAddress(address);
    const bool offered = Utility::IsValidWebAddress(address.toLower())
        && !MainResourcesCtrl::DoesPodcastExist(address)
        && !MainResourcesCtrl::DoesDynamicOPMLExist(address);
    row->SetTextColumn(
        0, OutlineCaption(outline, address), list ? IMAGE_OPML : IMAGE_FEED, offered ? 1 : 0, 0);
    m_ctrlPodcastList->InsertRow(row, parentRow, 1);
    // A row that is not offered stays visible with its check box disabled, so the user still sees
    // that the feed is in the list.
    if (!offered)
        row->EnableCheckBox(0, 0, 0);
    m_mRowOutlines.insert(row, outline);
}

void CWizardPodcastSelection::UpdateFinish()
{
    QList<RowItem*> checked;
    m_ctrlPodcastList->GetCheckedRows(&checked);
    m_bFinishEnabled = checked.isEmpty() ? 0 : 1;
    if (m_pWizardManager)
        m_pWizardManager->EnableFinish(m_bFinishEnabled);
}

void CWizardPodcastSelection::OnInvertSelection()
{
    m_ctrlPodcastList->InvertCheckBoxSelections();
    UpdateFinish();
}

bool CWizardPodcastSelection::event(QEvent* e)
{
    if (e->type() != ThreadMessageEvent::EventType())
        return WizardPage::event(e);
    auto* message = static_cast<ThreadMessageEvent*>(e);
    // Every message event ends here; the row action is the one acted on, since it may have changed
    // a check box.
    if (message->message() == WM_TREELIST_ROWACTION)
        UpdateFinish();
    return true;
}

int CWizardPodcastSelection::OnWizardFinish()
{
    QList<RowItem*> checked;
    m_ctrlPodcastList->GetCheckedRows(&checked);
    QHash<const OPMLOutline*, int> folderIDs;
    // Finds the nearest checked folder above an outline. With A checked and B inside it unchecked,
    // a feed in B goes to A; with neither checked it gets -1, no parent among the new folders.
    const auto parentID = [&folderIDs](const OPMLOutline* outline) {
        for (const OPMLOutline* up = outline->m_pParent; up; up = up->m_pParent) {
            if (folderIDs.contains(up))
                return folderIDs.value(up);
        }
        return -1;
    };
    // Folders are made in a first pass, so that their ids are known when the feeds look for a
    // parent.
    for (RowItem* row : std::as_const(checked)) {
        OPMLOutline* outline = m_mRowOutlines.value(row);
        if (!outline || !FeedAddress(outline).isEmpty())
            continue;
        auto* folder = new BinItem(nullptr, RELATION_TREEITEM);
        folder->SetTreeItemType(TREETYPE_BIN);
        folder->SetTreeItemCaption(OutlineCaption(outline, QString()));
        // Looks among the folders handled so far: an outer folder has to come before its inner
        // ones in checked.
        folder->SetParentFocusableID(parentID(outline));
        // Read before the append, so the size is this folder's position: with an empty list the
        // first folder gets -2 and the second -3, clear of the -1 for no parent.
        folderIDs.insert(outline, TemporaryFolderID(int(m_aNewFolders.size())));
        m_aNewFolders.append(folder);
    }
    const bool bloglines = m_pBloglinesPage != nullptr;
    for (RowItem* row : std::as_const(checked)) {
        OPMLOutline* outline = m_mRowOutlines.value(row);
        const QString address = outline ? FeedAddress(outline) : QString();
        if (address.isEmpty())
            continue;
        ChannelItem* channel = IsOPMLAddress(address) ? new OPMLItem(nullptr, RELATION_TREEITEM)
                                                      : new ChannelItem(nullptr, RELATION_TREEITEM);
        channel->SetChannelFeedAddress(address);
        channel->SetTreeItemCaption(OutlineCaption(outline, address));
        if (bloglines) {
            channel->ReSetFocusableStatus(CHANNEL_STATUS_BLOGLINES, 0);
            channel->SetValueStr(TREEITEM_BLOGLINESID, outline->m_sBloglinesSubID, 1);
        }
        channel->SetParentFocusableID(parentID(outline));
        // The default destructor deletes none of these items, so the code that takes the lists
        // takes the items over.
        m_aNewChannels.append(channel);
    }
    return 1;
}
