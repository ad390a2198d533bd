/*
 * Shows what a feed says about itself as read-only text. The constructor lays out captions and
 * empty value labels; OnInitDialog later reads the fields from the ChannelDescription of the
 * page's item and fills the labels, with a fixed text where a field is empty. The homepage label
 * is then made a link if there is an address to open.
 */
#include "dialogs/CPodcastChannelInfoSettingsPage.h"

#include "controls/CStaticLink.h"
#include "database/RelationIds.h"
#include "dialogs/ItemPagesConstants.h"
#include "feeds/ChannelDescription.h"
#include "items/ChannelItem.h"
#include "utilities/LumtekHTMLCtrl.h"

#include <QLabel>

namespace {

const QString NotAvailable = QStringLiteral("- Not Available -");

QString OrNotAvailable(const QString& text)
{
    return text.isEmpty() ? NotAvailable : text;
}

} // namespace

CPodcastChannelInfoSettingsPage::CPodcastChannelInfoSettingsPage()
    : TreeItemSettingsPage(IDD_FEED_INFO, QStringLiteral("Feed Info"))
{
    AddText(QStringLiteral("Along with published posts, feed file also contains following "
                           "information about this feed"),
        Units(10, 10, 280, 20));
    // Feed texts are shown as they are: never as rich text, which could load images or
    // open addresses of the feed's choosing.
    auto value = [this](int id, const QRect& rect) {
        QLabel* label = AddText(QString(), rect, id);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setOpenExternalLinks(false);
        return label;
    };
    AddText(QStringLiteral("Title"), Units(10, 36, 280, 10));
    m_pTitle = value(IDC_INFO_TITLE, Units(20, 48, 270, 12));
    AddText(QStringLiteral("Homepage"), Units(10, 64, 280, 10));
    m_pHomepage = value(IDC_INFO_HOMEPAGE, Units(20, 76, 270, 12));
    AddText(QStringLiteral("Contact"), Units(10, 92, 280, 10));
    m_pContact = value(IDC_INFO_CONTACT, Units(20, 104, 270, 12));
    AddText(QStringLiteral("Description"), Units(10, 120, 280, 10));
    m_pDescription = value(IDC_INFO_DESCRIPTION, Units(20, 132, 270, 96));
    m_pDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A disabled Qt widget gets no mouse input, which suits these three. The homepage label has to
    // stay enabled, because OnInitDialog may hand it to the CStaticLink.
    m_pTitle->setEnabled(false);
    m_pContact->setEnabled(false);
    m_pDescription->setEnabled(false);
}

// Text with neither '<' nor '&' comes back exactly as given, outer spaces included. One such
// character sends the whole text through both LumtekHTMLCtrl calls and the trim, so "News & Talk"
// goes that way too.
QString CPodcastChannelInfoSettingsPage::DescriptionText(const QString& description)
{
    if (!description.contains(u'<') && !description.contains(u'&'))
        return description;
    return LumtekHTMLCtrl::DecodeString(LumtekHTMLCtrl::EscapeHTML(description)).trimmed();
}

int CPodcastChannelInfoSettingsPage::OnInitDialog()
{
    TreeItemSettingsPage::OnInitDialog();
    auto* channel = dynamic_cast<ChannelItem*>(m_pItem);
    ChannelDescription* description = channel ? channel->GetChannelDescription() : nullptr;
    // A null item, an item that is no ChannelItem, or a channel without a description leaves the
    // value labels blank.
    if (!description)
        return 1;
    const QString homepage = description->GetFieldString(CHANNEL_LINK, 0);
    QString contact;
    // The order is the preference: the first field with text wins, so a publisher is shown only
    // when the webmaster field is empty.
    for (int field :
        { CHANNEL_WEBMASTER, CHANNEL_PUBLISHER, CHANNEL_CREATOR, CHANNEL_ERRORREPORTSTO }) {
        contact = description->GetFieldString(field, 0);
        if (!contact.isEmpty())
            break;
    }
    Exchange([&] {
        m_pTitle->setText(OrNotAvailable(description->GetFieldString(CHANNEL_TITLE, 0)));
        m_pHomepage->setText(OrNotAvailable(homepage));
        m_pContact->setText(OrNotAvailable(contact));
        m_pDescription->setText(
            OrNotAvailable(DescriptionText(description->GetFieldString(CHANNEL_DESC, 0))));
    });
    // Without a homepage there is nothing to open.
    if (!homepage.isEmpty()) {
        m_pLink = new CStaticLink(QString(), 1);
        m_pLink->SubclassWindow(m_pHomepage);
    }
    return 1;
}
