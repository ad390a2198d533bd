// The breadcrumb path of the page on show.

#include "controller/MakerService.h"
#include "framework/HelpReportGenerator.h"
#include "home/HomePageConstants.h"
#include "home/HomePageGenerator.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/Utility.h"

#include <QMap>

namespace {

// Builds a heap entry with the label in m_sThirdText, the field this code uses for the text of a
// path step. Nothing here deletes it: the callers append the raw pointer to the path, so whoever
// holds that list is responsible for it.
PANELVIEWMESSAGE* Entry(int code, int parameter, const QString& label)
{
    auto* entry = new PANELVIEWMESSAGE;
    entry->m_nCommand = code;
    entry->m_nParam = parameter;
    entry->m_sThirdText = label;
    return entry;
}

// An entry that also takes the link and search text of the request.
PANELVIEWMESSAGE* EntryWithQuery(
    const PANELVIEWMESSAGE& request, int parameter, const QString& label)
{
    // The command comes from the request but the parameter does not, so a caller can pass -1
    // whatever parameter the request had.
    PANELVIEWMESSAGE* entry = Entry(request.m_nCommand, parameter, label);
    entry->m_sFirstText = request.m_sFirstText;
    entry->m_sSecondText = request.m_sSecondText;
    return entry;
}

// Wraps the out-parameter call so that callers can keep the parsed map const and test for keys
// with contains().
QMap<QString, QString> Params(const QString& text)
{
    QMap<QString, QString> params;
    Utility::InterpretParams(text, &params);
    return params;
}

// The feed title of a site listing answer, as a menu label shows it.
QString FeedTitleOf(const QString& answer)
{
    const QString open = QStringLiteral("<feedtitle>");
    const qsizetype start = answer.indexOf(open);
    const qsizetype end = answer.indexOf(QLatin1String("</feedtitle>"));
    // indexOf gives -1 for a missing tag, and the last test catches a closing tag that stands
    // before the opening one, which would make the length below negative.
    if (start < 0 || end < 0 || end < start)
        return QString();
    // For "<feedtitle>Tom</feedtitle>" start is 0, the opening tag is 11 long and end is 14, so
    // mid(11, 3) yields "Tom".
    QString title = answer.mid(start + open.size(), end - start - open.size());
    title.remove(QStringLiteral("<![CDATA["));
    title.remove(QStringLiteral("]]>"));
    title = LumtekHTMLCtrl::DecodeString(Utility::ClearWhiteSpaces(title));
    // In a Qt menu text a single & marks a shortcut key, so "R&B" must become "R&&B" to show as
    // written. This comes after decoding so that ampersands produced there are doubled too.
    title.replace(u'&', QStringLiteral("&&"));
    return title;
}

// Matching is exact and case-sensitive; an empty or unknown kind falls through to the plain
// "Searching : ". Each label ends in a space because the caller appends the search value directly.
QString SearchLabel(const QString& kind)
{
    if (kind == QLatin1String("audio"))
        return QStringLiteral("Searching Audio : ");
    if (kind == QLatin1String("video"))
        return QStringLiteral("Searching Video : ");
    if (kind == QLatin1String("feed"))
        return QStringLiteral("Searching Feed : ");
    if (kind == QLatin1String("podcast"))
        return QStringLiteral("Searching Podcast : ");
    return QStringLiteral("Searching : ");
}

} // namespace

// Appends entries from the outermost step to the page on show, choosing by the command of
// m_CurrentRequest. The list is not cleared first, and a null list is ignored.
void HomePageGenerator::GeneratePagePath(QList<PANELVIEWMESSAGE*>* path)
{
    if (!path)
        return;
    const PANELVIEWMESSAGE& request = m_CurrentRequest;
    const int code = request.m_nCommand;
    const QString service = MakerService().GetDirectoryServiceName();
    switch (code) {
    case PVM_HELP_PAGE:
        AppendHelpPath(path);
        break;
    case PVM_SERVICE_LISTING_PAGE:
        AppendServicePath(path);
        break;
    case PVM_DIRECTORY_PAGE: {
        path->append(Entry(code, -1, service + QStringLiteral(" Directory")));
        // Without an attached object the page is the directory itself, and the root entry is the
        // whole path.
        if (!request.m_nAttachedObject)
            break;
        const QMap<QString, QString> params = Params(request.m_sFirstText);
        // Category wins when both keys are present, so at most one step follows the root.
        if (params.contains(QStringLiteral("category")))
            path->append(EntryWithQuery(request, -1,
                QStringLiteral("Category : ") + params.value(QStringLiteral("category"))));
        else if (params.contains(QStringLiteral("label")))
            path->append(EntryWithQuery(
                request, -1, QStringLiteral("Tag : ") + params.value(QStringLiteral("label"))));
        break;
    }
    case PVM_SEARCH_INSIDE_PAGE: {
        QString label = QStringLiteral("Searching inside Lumvio");
        const QString& text = request.m_sSecondText;
        // An equals sign marks the text as a parameter list, of which only "query" is shown;
        // without that key the label stays bare. Other text is taken as the search words, so
        // "jazz" gives "Searching inside Lumvio : jazz".
        if (text.contains(u'=')) {
            const QMap<QString, QString> params = Params(text);
            if (params.contains(QStringLiteral("query")))
                label += QStringLiteral(" : ") + params.value(QStringLiteral("query"));
        } else if (!text.isEmpty()) {
            label += QStringLiteral(" : ") + text;
        }
        path->append(Entry(code, -1, label));
        break;
    }
    case PVM_RATINGS_PAGE:
        path->append(Entry(PVM_RATINGS_PAGE, 0, QStringLiteral("Lumvio Ratings")));
        break;
    case PVM_TAG_LISTING_PAGE: {
        path->append(Entry(code, -1, QStringLiteral("Search at ") + service));
        const QMap<QString, QString> params = Params(request.m_sSecondText);
        if (!request.m_sSecondText.isEmpty() && params.contains(QStringLiteral("tag")))
            path->append(EntryWithQuery(
                request, -1, QStringLiteral("Tag : ") + params.value(QStringLiteral("tag"))));
        break;
    }
    // Any other command leaves the list as it was passed in.
    default:
        break;
    }
}

// The help root always comes first, then the tests run from special pages to ordinary ones. Each
// special case returns, so the ordinary page entry at the end is reached only when none applied.
void HomePageGenerator::AppendHelpPath(QList<PANELVIEWMESSAGE*>* path)
{
    const PANELVIEWMESSAGE& request = m_CurrentRequest;
    path->append(Entry(PVM_HELP_PAGE, 0, QStringLiteral("Lumvio Help")));
    // With a focusable set, the help generator adds the steps after the root, and the request's
    // parameter and texts are not consulted here.
    if (request.m_pFocusable) {
        m_pHelpGenerator->GenerateHelpPagePath(path);
        return;
    }
    if (request.m_nParam == HELPPAGE_HOWTOS) {
        path->append(Entry(PVM_HELP_PAGE, HELPPAGE_HOWTOS, QStringLiteral("How-Tos")));
        return;
    }
    if (request.m_nParam == HELPPAGE_TAG_LISTING) {
        const QString tagListing = QStringLiteral("Tag Listing");
        // Either no tag was given or the request carries the listing's own label, so the step
        // stands for the whole listing and not for one tag.
        if (request.m_sFirstText.isEmpty() || request.m_sThirdText == tagListing) {
            path->append(Entry(PVM_HELP_PAGE, HELPPAGE_TAG_LISTING, tagListing));
            return;
        }
        const QString tagPrefix = QStringLiteral("Tag : ");
        // A second text that already starts with the prefix is used whole, which avoids "Tag : Tag
        // : radio"; otherwise the label is built from the first text, "radio" giving "Tag :
        // radio".
        const QString label = request.m_sSecondText.startsWith(tagPrefix)
            ? request.m_sSecondText
            : tagPrefix + request.m_sFirstText;
        path->append(Entry(PVM_HELP_PAGE, HELPPAGE_TAG_LISTING, label));
        return;
    }
    if (request.m_sFirstText.isEmpty())
        return;
    const int parameter = request.m_sFirstText == QLatin1String("FeatureOverview.xml") ? 0 : -1;
    // The title is a member and not part of the request, so it must already belong to the page on
    // show when the path is built.
    PANELVIEWMESSAGE* entry = Entry(PVM_HELP_PAGE, parameter, m_sHelpPageTitle);
    entry->m_sFirstText = request.m_sFirstText;
    path->append(entry);
}

// After the root step a request goes one of two ways: a site listing adds an optional category and
// the feed, while other requests add one search step if their second text names a query or tag.
void HomePageGenerator::AppendServicePath(QList<PANELVIEWMESSAGE*>* path)
{
    const PANELVIEWMESSAGE& request = m_CurrentRequest;
    const int code = request.m_nCommand;
    path->append(
        Entry(code, -1, QStringLiteral("Search at ") + MakerService().GetDirectoryServiceName()));
    if (request.m_sFirstText.contains(QLatin1String("getSiteListing_v2.php"))) {
        // For a site listing the third text holds the answer received, not a label as in the
        // entries built here.
        const QString& answer = request.m_sThirdText;
        // Without both tags the path ends at the root, and even a known category is left out.
        if (!answer.contains(QLatin1String("<feedtitle>"))
            || !answer.contains(QLatin1String("</feedtitle>")))
            return;
        const QString title = FeedTitleOf(answer);
        if (!m_sShownSiteCategory.isEmpty()) {
            // The category opens the directory's listing of that label.
            PANELVIEWMESSAGE* category
                = Entry(PVM_DIRECTORY_PAGE, 0, QStringLiteral("Tag : ") + m_sShownSiteCategory);
            // Encoding keeps a character such as & in the category from being read as the start of
            // another parameter.
            category->m_sSecondText
                = QStringLiteral("label=") + LumtekHTMLCtrl::UrlEncode(m_sShownSiteCategory);
            path->append(category);
        }
        // Copying the whole request keeps its command, parameter and link, but the third text must
        // then be replaced, or the entire answer would stand as the label.
        auto* feed = new PANELVIEWMESSAGE(request);
        feed->m_sThirdText = QStringLiteral("Feed : ") + title;
        path->append(feed);
        return;
    }
    if (request.m_sSecondText.isEmpty())
        return;
    const QMap<QString, QString> params = Params(request.m_sSecondText);
    QString value;
    // The query is preferred over the tag, and with neither key the path stays at the root.
    if (params.contains(QStringLiteral("query")))
        value = params.value(QStringLiteral("query"));
    else if (params.contains(QStringLiteral("tag")))
        value = params.value(QStringLiteral("tag"));
    else
        return;
    // A missing "stype" gives an empty string and so the general label. With query "jazz" and
    // stype "audio" the step reads "Searching Audio : jazz".
    path->append(
        EntryWithQuery(request, -1, SearchLabel(params.value(QStringLiteral("stype"))) + value));
}
