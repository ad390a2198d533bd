/*
 * Wizard page that takes the address of a podcast feed or, in OPML mode, of a dynamic OPML list.
 * OnInitDialog builds the controls and, if no address was given, tries to draw one from the
 * clipboard. User edits then flow through OnAddressChanged, which keeps m_sFeedAddress, the Finish
 * state and the directory button in step. The page is left either through OnWizardFinish, which
 * refuses known addresses and fills m_pChannelItem, or through OnCheckDirectory, which cancels the
 * wizard and opens a site listing for the address.
 */
#include "dialogs/CNewPodcastFeedWizardPage.h"

#include "controller/MainResourcesCtrl.h"
#include "controller/MakerService.h"
#include "controls/WizardManager.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "home/HomePageConstants.h"
#include "items/ChannelItem.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Prefixes must be written in lower case, since they are compared with a lowercased copy of the
// text.
struct LinkScheme {
    const char* prefix;
    const char* replacement;
};

// Podcast link schemes and the web address each stands for, tested in this order.
constexpr LinkScheme LinkSchemes[] = {
    { "podcast://", "" },
    { "pcast://", "" },
    { "feed://", "" },
    { "itpc://", "http://" },
};

const QString FeedParameter = QStringLiteral("?feed=");
// Has no "=", so it also matches numbered parameters such as "&feed2=".
const QString NextFeedParameter = QStringLiteral("&feed");

} // namespace

CNewPodcastFeedWizardPage::CNewPodcastFeedWizardPage(QWidget* parent)
    : WizardPage(IDD, parent)
{
    // Finish waits for an address.
    m_bFinishEnabled = 0;
}

QString CNewPodcastFeedWizardPage::AddressFromClipboardText(const QString& clipboard)
{
    QString text = clipboard.trimmed();
    // Only the scheme test ignores case. The address itself is cut from the original text, because
    // paths can be case-sensitive.
    const QString lower = text.toLower();
    bool matched = false;
    for (const LinkScheme& scheme : LinkSchemes) {
        const QString prefix = QString::fromLatin1(scheme.prefix);
        if (lower.startsWith(prefix)) {
            text = QString::fromLatin1(scheme.replacement) + text.mid(prefix.size());
            matched = true;
            break;
        }
    }
    // The service's own add-podcast link carries the feed as its first parameter.
    if (!matched && MakerService().GetPage(text) == MakerService::AddPodcastPage) {
        // An add-podcast link without this parameter is left whole and goes on to the last test as
        // an ordinary address.
        const qsizetype start = text.indexOf(FeedParameter);
        if (start >= 0) {
            // With "?feed=abc&feed2=def" the copy starts 6 characters after the "?" and stops
            // before "&feed2", giving "abc". Without a further "&feed" everything to the end is
            // taken, including other parameters, which may belong to the feed's own address.
            const qsizetype from = start + FeedParameter.size();
            const qsizetype next = text.indexOf(NextFeedParameter, from);
            text = next < 0 ? text.mid(from) : text.mid(from, next - from);
        }
    }
    // A loose, case-sensitive filter: "http" also covers "https", while an address starting with
    // "HTTP" yields an empty string.
    if (text.startsWith(QStringLiteral("http")) || text.startsWith(QStringLiteral("www")))
        return text;
    return QString();
}

// The controls are made here and not in the constructor, so the pointers to them are null until
// this has run.
int CNewPodcastFeedWizardPage::OnInitDialog()
{
    const DialogUnits units(font());
    resize(units.X(340), units.Y(185));
    m_pExplanation = units.AddStatic(this,
        QStringLiteral("All posted episodes in any podcast are published through a file called "
                       "feed from where Lumvio checks for new episodes. Please enter the address "
                       "of that feed below."),
        { 7, 7, 326, 40 });
    m_pExplanation->setObjectName(QString::number(IDC_EXPLANATION));
    m_pExplanation->setWordWrap(true);
    m_pAddressLabel
        = units.AddStatic(this, QStringLiteral("Podcast &Feed Address:"), { 7, 55, 326, 8 });
    m_pAddressLabel->setObjectName(QString::number(IDC_ADDRESS_LABEL));
    m_pAddress = new QLineEdit(this);
    m_pAddress->setObjectName(QString::number(IDC_ADDRESS));
    m_pAddress->setGeometry(units.Rect(7, 66, 326, 13));
    m_pAddressLabel->setBuddy(m_pAddress);
    m_pExample = units.AddStatic(
        this, QStringLiteral("For example: http://www.example.com/podcast.xml"), { 7, 84, 326, 8 });
    m_pExample->setObjectName(QString::number(IDC_EXAMPLE));
    const MakerService service;
    m_pCheckDirectory
        = new QPushButton(QStringLiteral("&Check at ") + service.GetDirectoryServiceName(), this);
    m_pCheckDirectory->setObjectName(QString::number(IDC_CHECK_DIRECTORY));
    m_pCheckDirectory->setGeometry(units.Rect(7, 100, 140, 14));
    m_pCheckDirectory->setAutoDefault(false);
    // Without the directory service there is nowhere to look the address up.
    m_pCheckDirectory->setVisible(service.IsDirectoryAvailable());

    // The clipboard is consulted only when no address was preset, so a caller's address is never
    // replaced by it.
    if (m_sFeedAddress.isEmpty()) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QString text = clipboard ? clipboard->text() : QString();
        if (!text.isEmpty()) {
            m_sFeedAddress = AddressFromClipboardText(text);
            DoDataExchange(false);
            if (!m_sFeedAddress.isEmpty()) {
                // The page keeps its own flag and tells the manager separately, because there may
                // be no manager; OnAddressChanged updates the same pair.
                m_bFinishEnabled = 1;
                if (WizardManager* manager = m_pWizardManager)
                    manager->EnableFinish(1);
            } else {
                m_pCheckDirectory->setEnabled(false);
            }
        }
    } else {
        DoDataExchange(false);
    }

    // In this page the mode changes only the wording. It is applied after the controls exist and
    // overwrites the podcast texts set above.
    if (m_bOPMLMode) {
        m_pAddressLabel->setText(QStringLiteral("&OPML Address:"));
        m_pExample->setText(
            QStringLiteral("For example: http://www.example.com/top10podcasts.opml"));
        m_pExplanation->setText(QStringLiteral(
            "Dynamic OPML files keep list of feed addresses from where you can subscribe to "
            "those feeds whenever you want. Since the list changes in time, they are called "
            "dynamic.They are mostly used to keep favorite feeds, such as top 10 podcasts."));
    }
    // textEdited reports only changes made by the user, not setText. Code that fills the field
    // must therefore set the Finish and button states itself, as the clipboard branch does.
    connect(m_pAddress, &QLineEdit::textEdited, this, [this] { OnAddressChanged(); });
    connect(m_pCheckDirectory, &QPushButton::clicked, this, [this] { OnCheckDirectory(); });
    m_pAddress->setFocus();
    return 1;
}

void CNewPodcastFeedWizardPage::DoDataExchange(bool saveAndValidate)
{
    // Before OnInitDialog there is no field, so an exchange does nothing and m_sFeedAddress keeps
    // what the caller put there.
    if (!m_pAddress)
        return;
    if (saveAndValidate)
        m_sFeedAddress = m_pAddress->text();
    else
        m_pAddress->setText(m_sFeedAddress);
}

void CNewPodcastFeedWizardPage::OnAddressChanged()
{
    DoDataExchange(true);
    const bool any = !m_sFeedAddress.isEmpty();
    m_bFinishEnabled = any ? 1 : 0;
    if (WizardManager* manager = m_pWizardManager)
        manager->EnableFinish(any);
    m_pCheckDirectory->setEnabled(any);
}

int CNewPodcastFeedWizardPage::OnWizardFinish()
{
    DoDataExchange(true);
    if (m_sFeedAddress.startsWith(QStringLiteral("www.")))
        m_sFeedAddress.prepend(QStringLiteral("http://"));
    // A monitored OPML list of the address would refuse the new item just as silently
    // as a channel, so both are asked in either mode.
    if (MainResourcesCtrl::DoesPodcastExist(m_sFeedAddress)
        || MainResourcesCtrl::DoesDynamicOPMLExist(m_sFeedAddress)) {
        LumMessageBox(QStringLiteral("Feed with given address already exists inside Lumvio"),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return 0;
    }
    // Reached only when neither lookup found the address, so a refused finish leaves the item
    // unchanged. Without an item the result stays in m_sFeedAddress alone.
    if (m_pChannelItem)
        m_pChannelItem->SetChannelFeedAddress(m_sFeedAddress);
    return 1;
}

// Enter that the focused child leaves unhandled would travel on to the parent, where a dialog
// presses its default button. Accepting the event ends it on this page; other keys take the normal
// way.
void CNewPodcastFeedWizardPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    WizardPage::keyPressEvent(event);
}

void CNewPodcastFeedWizardPage::OnCheckDirectory()
{
    DoDataExchange(true);
    // The button can still be enabled over an empty field, for instance when the clipboard was
    // empty at the start, so the text itself is tested.
    if (m_sFeedAddress.isEmpty())
        return;
    PANELVIEWMESSAGE message;
    message.m_nCommand = PAGE_FOLLOWUP_SITE_LISTING;
    // The address is copied into the local message before the wizard is cancelled, so nothing of
    // the page is read after CancelWizard.
    message.m_sFirstText = m_sFeedAddress;
    if (WizardManager* manager = m_pWizardManager)
        manager->CancelWizard();
    int handled = 0;
    GlobalResourceCtrl::InterpretGUICommand(&message, &handled);
}
