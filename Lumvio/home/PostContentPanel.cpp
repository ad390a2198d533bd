/*
 * Shows details of the focused record as an HTML page and acts on the links in it. A PVNM_FILL
 * message brings the record to ShowFocusable, which has BuildPage assemble the markup, saves it to
 * one fixed file and navigates the view there. The row functions return table rows only, so they
 * depend on the table BuildPage opens and closes around them. Clicks come back through
 * OnBeforeNavigate2, which cancels each navigation the page starts and carries out clicked links
 * itself. PostContentFrameWnd holds the panel below a painted strip and creates it a second time
 * with the other engine if the first attempt fails.
 */
#include "home/PostContentPanel.h"

#include "controller/MainResourcesCtrl.h"
#include "controls/ControlsConstants.h"
#include "controls/HtmlEngineBrowser.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "home/HomePageScheme.h"
#include "home/PageLinks.h"
#include "home/PageText.h"
#include "items/PodcastItem.h"
#include "media/SoundCtrl.h"
#include "platform/SafeShell.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/Utility.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QUrl>

namespace {

constexpr int EpisodeLastPlayed = 14;
constexpr int EpisodePlayCount = 9;
constexpr int EpisodeLastError = 12;
constexpr int EpisodeDownloadError = 0x1000;
// A decoded address of more than 100 characters is shown as its first 50, "..." and its last 50,
// so one of 240 characters takes up 103.
constexpr int ShortenedAddressLength = 100;
constexpr int ShortenedAddressPart = 50;

const QString HintPage = QStringLiteral(
    "<html><body><br><br><br><center><small>Focus on an episode to see more</small></center>"
    "</body></html>");
const QString DateFormat = QStringLiteral("%b %d, %Y @ %H:%M");
// These two prefixes are written into links by OpenLink and FeedRows and recognised again in
// OnBeforeNavigate2, so both sides have to use the same constants.
const QString OpenExtScheme = QStringLiteral("openext:");
const QString SubscribeScheme = QStringLiteral("subscribe:");

QString E(const QString& text)
{
    return PageText::Escape(text);
}

bool IsValidDate(const OleDateTime& date)
{
    return date.GetStatus() == OleDateTime::valid;
}

// Joins the relative age, in lower case, with the exact time in brackets. Callers test the date
// with IsValidDate first and escape the result.
QString When(const OleDateTime& date)
{
    return LumtekDateTime::GetAgo_COleDateTime(date, 0, 1, 0, 1).toLower() + QStringLiteral(" ( ")
        + date.Format(DateFormat) + QStringLiteral(" )");
}

// A link to a web address; any other address is shown as text only.
QString WebLink(const QString& address, const QString& shownHtml)
{
    // shownHtml goes in as it is on both paths, so the caller must have escaped it; only the
    // address is escaped here.
    if (!PageText::IsWebAddress(address))
        return shownHtml;
    return QStringLiteral("<a href=\"") + E(address) + QStringLiteral("\">") + shownHtml
        + QStringLiteral("</a>");
}

// A link that opens a downloaded file or folder through the panel.
QString OpenLink(const QString& path, const QString& shown)
{
    // The path is percent-encoded except for "/", and OnBeforeNavigate2 decodes it again: "/a
    // b/c#1.mp3" travels as "/a%20b/c%231.mp3". Encoding leaves only ASCII, so fromLatin1 loses
    // nothing. Unlike in WebLink, the shown text is plain and is escaped here.
    return QStringLiteral("<a href=\"") + OpenExtScheme
        + E(QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))) + QStringLiteral("\">")
        + E(shown) + QStringLiteral("</a>");
}

// Title and content are inserted as markup, so callers escape values that come from a record.
QString Row(const QString& title, const QString& content, bool titleNoWrap = false,
    bool contentNoWrap = true)
{
    // The three values go through one arg() call, which does not look for place markers inside
    // inserted text. The content is appended afterwards, so a "%20" or "%1" in an address stays
    // untouched.
    return QStringLiteral("<tr><td class=EnclosureTitle%1>%2</td><td class=EnclosureContent%3>")
               .arg(titleNoWrap ? QStringLiteral(" nowrap") : QString(), title,
                   contentNoWrap ? QStringLiteral(" nowrap") : QString())
        + QStringLiteral(" : ") + content + QStringLiteral("</td></tr>");
}

// Opens a nested table inside one row of the page's outer table; each use has to be closed with
// TableEnd, which ends table, cell and row.
const QString TableStart = QStringLiteral("<tr><td>")
    + QStringLiteral("<table cellpadding=0 cellspacing=0 class=EnclosureTable>");
const QString TableEnd = QStringLiteral("</table></td></tr>");

QString EpisodeRows(PodcastItem* episode)
{
    QString html;
    const QString link = episode->GetFieldString(PODCAST_LINK, 0);
    // "+" in a title is a plus sign, not an encoded blank.
    const QString title = E(LumtekHTMLCtrl::URLDecode(episode->GetFocusableTitle(), 0));
    // The title becomes a link only if the episode reports a web page and WebLink accepts the
    // address; otherwise the escaped title stands alone.
    html += QStringLiteral("<tr><td class=EpisodeTitle>")
        + (episode->IsAssociatedWebPageAvailable() ? WebLink(link, title) : title)
        + QStringLiteral("</td></tr>");

    // The post description is only the fallback for an episode without encoded content.
    QString content = episode->GetEncodedContent();
    if (content.isEmpty())
        content = episode->GetPostDescription();
    // The body goes in as markup, passed through ValidateString instead of being escaped like the
    // title. The episode's link goes along only when it is a web address, otherwise an empty
    // string does.
    html += QStringLiteral("<tr><td class=EpisodeContent>")
        + Utility::ValidateString(content, PageText::IsWebAddress(link) ? link : QString())
        + QStringLiteral("</td></tr>");

    QString extra;
    const OleDateTime published = episode->GetPublicationDateTime();
    if (IsValidDate(published))
        extra = QStringLiteral("posted <b>") + E(When(published)) + QStringLiteral("</b>");
    const QString channel = episode->GetFieldString(PODCAST_SOURCECHANNEL, 0);
    if (!channel.isEmpty()) {
        if (extra.isEmpty())
            extra = QStringLiteral("posted <b>");
        extra += QStringLiteral(" in <font color=red>") + E(channel) + QStringLiteral("</font>");
    }
    html += QStringLiteral("<tr><td class=EpisodeExtra>") + extra + QStringLiteral("</td></tr>");

    // Without an enclosure the rows end here. The inner table has not been opened yet, so TableEnd
    // must not be added.
    const QString enclosure = episode->GetFieldString(PODCAST_ENCLOSURE, 0);
    if (enclosure.isEmpty())
        return html;
    const QString decoded = LumtekHTMLCtrl::URLDecode(enclosure, 0);
    // Shortening works on the decoded text and escaping comes later, so a cut cannot fall inside a
    // reference such as "&amp;". The link itself keeps the full, undecoded address.
    const QString shown = decoded.size() > ShortenedAddressLength
        ? decoded.left(ShortenedAddressPart) + QStringLiteral("...")
            + decoded.right(ShortenedAddressPart)
        : decoded;
    const int status = episode->GetFocusableStatus();
    html
        += QStringLiteral("<tr><td class=EnclosureCaption> Enclosure Info </td></tr>") + TableStart;
    html += Row(QStringLiteral(" URL"), WebLink(enclosure, E(shown)));
    const QString type = episode->GetFieldString(PODCAST_FILETYPE, 0);
    html += Row(QStringLiteral(" Type "), type.isEmpty() ? QStringLiteral("Unknown") : E(type),
        false, false);
    const qint64 size = episode->GetFieldLong(PODCAST_FILESIZE);
    html += Row(QStringLiteral(" Size "),
        size > 0 ? E(Utility::Int2ByteSize(size)) : QStringLiteral("Unknown"), false, false);
    const int duration = episode->GetFieldInt(PODCAST_DURATION);
    html += Row(QStringLiteral(" Duration "),
        duration > 0 ? E(Utility::Int2Duration(duration)) : QStringLiteral("Unknown"), false,
        false);
    // The first match wins: a failed download that has an error text hides the downloaded and
    // in-list states. With the error bit set but no text, the other bits decide, and with none of
    // them the first wording stays.
    const QString error = episode->GetFieldString(EpisodeLastError, 0);
    QString state = QStringLiteral("Not Downloaded Yet");
    if ((status & EpisodeDownloadError) && !error.isEmpty())
        state = QStringLiteral("Failed to download at last try (") + E(error) + u')';
    else if (status & FOCUSABLE_STATUS_DOWNLOADED)
        state = QStringLiteral("Downloaded");
    else if (status & FOCUSABLE_STATUS_IN_DOWNLOADS)
        state = QStringLiteral("In Download List");
    html += Row(QStringLiteral(" Status "), state, false, false);
    // Only a downloaded episode has paths to link. Both links come back to OpenDownloaded, which
    // checks the path again before anything is opened.
    if (status & FOCUSABLE_STATUS_DOWNLOADED) {
        const QString folder = episode->GetSavedFilePath();
        html += Row(QStringLiteral(" Saved Under "), OpenLink(folder, folder), true);
        html += Row(QStringLiteral(" Saved File "),
            OpenLink(episode->GetSavedFileFullPath(), episode->GetSavedFileName()), true);
    }
    // Play details appear only for media the player accepts, so an enclosure such as a picture
    // gets no "Not Played Yet" row.
    if (SoundCtrl::IsValidFileTypeToPlay(enclosure)) {
        const OleDateTime played = episode->GetFieldDate(EpisodeLastPlayed);
        if (IsValidDate(played)) {
            html += Row(QStringLiteral(" Last Played "), E(When(played)), true, false);
            // A valid last played date means at least one play, so a stored count of 0 is shown as
            // 1.
            html += Row(QStringLiteral(" Play Count "),
                QStringLiteral("%1 times").arg(qMax(1, episode->GetFieldInt(EpisodePlayCount))),
                true, false);
        } else {
            html += Row(
                QStringLiteral(" Last Played "), QStringLiteral("Not Played Yet"), true, false);
        }
    }
    return html + TableEnd;
}

QString FeedRows(Focusable* outline)
{
    const QString feed = outline->GetFieldString(OUTLINE_XMLURL, 0);
    const QString home = outline->GetFieldString(OUTLINE_HTMLURL, 0);
    // Decides both the caption and the button below: a feed already subscribed gets the note, and
    // only one not yet subscribed can get the button.
    const bool subscribed = !feed.isEmpty() && MainResourcesCtrl::DoesPodcastExist(feed);
    QString html = QStringLiteral("<tr><td class=EnclosureCaption> Feed Info ")
        + (subscribed ? QStringLiteral("<small>( Already Subscribed )</small>") : QString())
        + QStringLiteral("</td></tr>") + TableStart;
    const QString title = outline->GetFocusableTitle();
    if (!title.isEmpty())
        html += Row(QStringLiteral(" Title"), E(title));
    if (!feed.isEmpty())
        html += Row(QStringLiteral(" URL"), WebLink(feed, E(feed)));
    if (!home.isEmpty())
        html += Row(QStringLiteral(" Homepage"), WebLink(home, E(home)));
    // The int() casts give both pairs the same type, which the braced list needs for its element
    // type to be deduced.
    for (const auto& [field, label] :
        { std::pair { int(OUTLINE_CONTENT), QStringLiteral(" Description") },
            std::pair { int(OUTLINE_LANGUAGE), QStringLiteral(" Language") } }) {
        const QString text = outline->GetFieldString(field, 0);
        if (!text.isEmpty())
            html += Row(label, E(text));
    }
    html += TableEnd;
    // The button is offered only for a web address, in line with SubscribeToFeed, which turns down
    // other schemes. Its image has a relative name and is therefore looked up beside the saved
    // page.
    if (!feed.isEmpty() && !subscribed && PageText::IsWebAddress(feed))
        html += QStringLiteral("<tr><td><br><a href=\"") + SubscribeScheme + E(feed)
            + QStringLiteral("\"><img alt='Subscribe' src='LumvioAddButton.gif' border=0></a> "
                             "</td></tr>");
    return html;
}

QString TrackRows(Focusable* track)
{
    QString html
        = QStringLiteral("<tr><td class=EnclosureCaption> Track Info </td></tr>") + TableStart;
    for (const auto& [field, label] :
        { std::pair { int(ITUNESTRACK_TITLE), QStringLiteral(" Title") },
            std::pair { int(ITUNESTRACK_ARTIST), QStringLiteral(" Artist") },
            std::pair { int(ITUNESTRACK_GENRE), QStringLiteral(" Genre") } }) {
        const QString text = track->GetFieldString(field, 0);
        if (!text.isEmpty())
            html += Row(label, E(text));
    }
    if (const int duration = track->GetFieldInt(ITUNESTRACK_DURATION); duration > 0)
        html += Row(QStringLiteral(" Duration"), E(Utility::Int2Duration(duration)));
    if (const int size = track->GetFieldInt(9); size > 0) {
        const QString text = Utility::Int2ByteSize(size);
        html += Row(QStringLiteral(" Size"), text.isEmpty() ? QStringLiteral("Unknown") : E(text));
    }
    if (const int rating = track->GetFieldInt(ITUNESTRACK_RATING); rating > 0)
        html += Row(QStringLiteral(" My Rating"), QStringLiteral("%1 stars").arg(rating), true);
    // The play count decides between the two forms: with 0 plays the track reads "Never Played"
    // and its date is not looked at. With plays but no valid date, the "Last Played" row is left
    // out.
    if (const int count = track->GetFieldInt(ITUNESTRACK_PLAYCOUNT); count > 0) {
        html += Row(
            QStringLiteral(" Play Count"), QStringLiteral("%1 times played").arg(count), true);
        const OleDateTime played = track->GetFieldDate(ITUNESTRACK_LASTPLAYED);
        if (IsValidDate(played))
            html += Row(QStringLiteral(" Last Played"), E(When(played)), true);
    } else {
        html += Row(QStringLiteral(" Last Played"), QStringLiteral("Never Played"), true);
    }
    if (const int rate = track->GetFieldInt(ITUNESTRACK_BITRATE); rate > 0)
        html += Row(QStringLiteral(" Bit Rate"), QStringLiteral("%1 kbps").arg(rate), true);
    if (const int rate = track->GetFieldInt(ITUNESTRACK_SAMPLERATE); rate > 0)
        html += Row(QStringLiteral(" Sample Rate"), QStringLiteral("%1 kHz").arg(rate), true);
    const QString comments = track->GetFieldString(ITUNESTRACK_COMMENTS, 0);
    if (comments.isEmpty())
        return html + TableEnd;
    // The comment gets a label row in the inner table, but its text follows TableEnd as a row of
    // the outer table, where it can take the full width instead of the narrow value column.
    return html
        + QStringLiteral("<tr><td class=EnclosureTitle nowrap> Comment</td>"
                         "<td class=EnclosureContent nowrap> :</td></tr>")
        + TableEnd
        + QStringLiteral(
            "<tr><td class=EnclosureContent style='padding-left:30px;line-height:150%'>")
        + E(comments) + QStringLiteral("</td></tr>");
}

} // namespace

PostContentPanel::PostContentPanel() = default;

PostContentPanel::~PostContentPanel() = default;

int PostContentPanel::Create(const QRect& rect, QWidget* parent, int id)
{
    // The web engine shows the page only through the pages' scheme, which must be known
    // before the application object; a process without it (the shell's tests) gets the
    // text engine, as the Home tab does.
    if (!HomePageScheme::IsRegistered())
        m_bForceGecko = 1;
    // A result of 0 is what the frame window's constructor tests to decide on a second attempt, so
    // a failed base Create must be passed on.
    if (!CFixHtmlView::Create(rect, parent, id))
        return 0;
    OnInitialUpdate();
    return 1;
}

void PostContentPanel::OnBrowserCreated()
{
    // Installed before the base class goes on, so that the handler is in place before a page
    // address is loaded. Install ignores a null browser, so nothing needs testing here.
    HomePageScheme::Install(GetEngineBrowser());
    CFixHtmlView::OnBrowserCreated();
}

void PostContentPanel::OnInitialUpdate()
{
    // Read before the base call, which may change the flag. This way the hint page is loaded on
    // the first update only, and a repeated call does not replace a record already on show.
    const bool first = !m_bInitialUpdateDone;
    CFixHtmlView::OnInitialUpdate();
    if (first)
        ShowFocusable(nullptr);
}

LRESULT PostContentPanel::OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam)
{
    // For this message lParam must hold a PANELVIEWMESSAGE pointer or null; null shows the hint
    // page. Other messages are ignored.
    if (message == PVNM_FILL)
        ShowFocusable(reinterpret_cast<const PANELVIEWMESSAGE*>(lParam));
    return 0;
}

QString PostContentPanel::PageFilePath()
{
    // The folder has to stay one of those HomePageScheme accepts, or FileOfUrl would return
    // nothing for the page. OnBeforeNavigate2 also compares against this exact path.
    return GlobalResourceCtrl::GetGlobalLumPath()
        + QStringLiteral("/LumvioUser/Tmp/MsgContent.html");
}

QString PostContentPanel::BuildPage(Focusable* record)
{
    // The style sheet has a relative name, so it is looked up in the folder the page is saved in.
    QString html = QStringLiteral(
        "<html><head><meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=utf-8\">"
        "</head><body><LINK href=\"PostStyle.css\" rel=stylesheet>"
        "<table cellpadding=5 cellspacing=0 width=100%>");
    // Relation and actual type must both fit for an episode. A null record, an unknown relation or
    // an episode relation on some other type leaves the table empty, but the page is still
    // complete.
    const int kind = record ? record->GetFocusableRelation() : 0;
    auto* episode = kind == RELATION_EPISODE ? dynamic_cast<PodcastItem*>(record) : nullptr;
    if (episode)
        html += EpisodeRows(episode);
    else if (kind == RELATION_OUTLINE)
        html += FeedRows(record);
    else if (kind == RELATION_ITUNESTRACK)
        html += TrackRows(record);
    html += QStringLiteral("</table>");
    if (episode) {
        const QString enclosure = episode->GetFieldString(PODCAST_ENCLOSURE, 0);
        // The extension is all that follows the last dot, dot included, and must match exactly:
        // "photo.jpg" gives ".jpg" and gets a picture, while "photo.jpg?x=1" gives ".jpg?x=1" and
        // gets none.
        const qsizetype dot = enclosure.lastIndexOf(u'.');
        const QString extension = dot < 0 ? QString() : enclosure.mid(dot);
        if ((extension == QLatin1String(".jpg") || extension == QLatin1String(".gif")
                || extension == QLatin1String(".png"))
            && PageText::IsWebAddress(enclosure))
            html += QStringLiteral("<center><img src=\"") + E(enclosure)
                + QStringLiteral("\"></center>");
    }
    return html + QStringLiteral("</body></html>");
}

int PostContentPanel::ShowFocusable(const PANELVIEWMESSAGE* message)
{
    // The record is read only while the panel is locked. What follows the unlock works on the
    // finished string, so saving and navigating do not hold the lock.
    LockPanel();
    Focusable* record = message ? message->m_pFocusable : nullptr;
    QString page = HintPage;
    if (record) {
        // Runs before BuildPage, so the page shows the episode's fields as they are after the
        // check.
        if (auto* episode = dynamic_cast<PodcastItem*>(record))
            episode->CheckForErroneousCase(1);
        page = BuildPage(record);
    }
    UnLockPanel();
    // The same file is overwritten for each record, and it has to be complete before Navigate,
    // since both engines load the page from it.
    const QString path = PageFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    Utility::SaveIntoFile_wUTF8(path, page, 1, 1);
    // Set before the load starts and cleared in OnNavigateComplete2; set afterwards, it could stay
    // on if the load had already completed.
    m_bNavigating = 1;
    // The text engine reads the file itself; the web engine only through the pages' scheme.
    Navigate(!m_bGeckoInUse ? HomePageScheme::UrlOfFile(path).toString(QUrl::FullyEncoded)
                            : QUrl::fromLocalFile(path).toString(),
        10);
    return 0;
}

void PostContentPanel::OnNavigateComplete2(const QString& url)
{
    m_bNavigating = 0;
    CFixHtmlView::OnNavigateComplete2(url);
}

void PostContentPanel::OnStatusTextChange(const QString& text)
{
    PageLinks::ShowHoveredLink(text);
}

void PostContentPanel::OnBeforeNavigate2(const QString& url, int flags, const QString& targetFrame,
    const QByteArray& postData, const QString& headers, int* cancel)
{
    Q_UNUSED(targetFrame);
    Q_UNUSED(postData);
    Q_UNUSED(headers);
    const QUrl address(url);
    // Loads without the from-page flag were started by the panel and are let through when they aim
    // at its page; everything that starts in the page is cancelled below and handled by hand.
    if (!(flags & HTML_NAV_FROM_PAGE)) {
        // The panel's own loads: its page only.
        const bool ownPage = HomePageScheme::IsPageUrl(address)
            || (m_bGeckoInUse && address.isLocalFile() && address.toLocalFile() == PageFilePath());
        if (!ownPage) {
            *cancel = 1;
        } else if (m_bGeckoInUse && HomePageScheme::IsPageUrl(address)) {
            // Asked of the web engine, which then could not start: the text engine reads
            // the file.
            *cancel = 1;
            // The new load arrives here again as a local file. If it equals PageFilePath it passes
            // the ownPage test and skips this branch, so the switch happens once. An address
            // outside the page folders gives an empty name and loads nothing.
            const QString file = HomePageScheme::FileOfUrl(address);
            if (!file.isEmpty())
                Navigate(QUrl::fromLocalFile(file).toString(), 10);
        }
        return;
    }
    *cancel = 1;
    // Frames and navigations without a click, such as a redirect or a script, end here already
    // cancelled, so content in a post cannot subscribe or open anything by itself.
    if ((flags & HTML_NAV_SUBFRAME) || !(flags & HTML_NAV_LINK_CLICKED))
        return;
    if (url.startsWith(SubscribeScheme)) {
        PageLinks::SubscribeToFeed(
            QUrl::fromPercentEncoding(url.mid(SubscribeScheme.size()).toUtf8()),
            QStringLiteral("Feed with given address already exists inside Lumvio"));
        return;
    }
    // Undoes the encoding of OpenLink: "openext:/a%20b" becomes the path "/a b".
    if (url.startsWith(OpenExtScheme)) {
        OpenDownloaded(QUrl::fromPercentEncoding(url.mid(OpenExtScheme.size()).toUtf8()));
        return;
    }
    // What is left goes by the rules for outside links: mailto, http and https are handled, other
    // schemes are dropped.
    PageLinks::OpenOutside(url);
}

void PostContentPanel::OpenDownloaded(const QString& path)
{
    const QFileInfo info(path);
    // The path comes from a link in the page, and the post's own markup may contain such links
    // too. So it must be absolute and inside the download folders, whatever wrote it.
    if (path.isEmpty() || !info.isAbsolute() || !MainResourcesCtrl::IsInsideDownloadFolders(path))
        return;
    if (info.isDir()) {
        SafeShell::OpenFolder(info.absoluteFilePath());
        return;
    }
    // Only a media file: a program or script there would run.
    if (info.isFile() && SoundCtrl::IsValidFileTypeToPlay(info.fileName()))
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

// ---------------------------------------------------------------------------------------

PostContentFrameWnd::PostContentFrameWnd(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PostContentFrameWnd"));
    m_pPanel = new PostContentPanel;
    // The second attempt is made only if the setting asked for that engine; otherwise another try
    // would run with the same choice.
    if (!m_pPanel->Create(QRect(), this, PostContentPanel::IDC_POST_PANEL)
        && GlobalResourceCtrl::UseGecko()) {
        // The second engine could not be made: the web engine from now on.
        delete m_pPanel;
        // Changed before the new panel is made, so that its creation sees the new choice. The
        // setting is held by GlobalResourceCtrl, not by this window.
        GlobalResourceCtrl::SetUseGecko(0);
        m_pPanel = new PostContentPanel;
        m_pPanel->Create(QRect(), this, PostContentPanel::IDC_POST_PANEL);
    }
}

PostContentFrameWnd::~PostContentFrameWnd() = default;

void PostContentFrameWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel fills everything below the strip; qMax keeps its height from going negative when
    // the window is lower than the strip.
    if (m_pPanel)
        m_pPanel->setGeometry(0, StripHeight, width(), qMax(0, height() - StripHeight));
}

void PostContentFrameWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The gradient starts at the bottom of the strip and ends at the top, so stop 0 (220, lighter)
    // is the lower edge and stop 1 (187) the upper. The line drawn last puts a light edge over the
    // dark top row.
    QLinearGradient strip(0, StripHeight, 0, 0);
    strip.setColorAt(0, QColor(220, 220, 220));
    strip.setColorAt(1, QColor(187, 187, 187));
    painter.fillRect(0, 0, width(), StripHeight, strip);
    painter.setPen(QColor(219, 219, 219));
    painter.drawLine(0, 0, width(), 0);
}
