/*
 * Builds the web addresses of the program's own service and tells which of the service's pages a
 * given address names. The constructor reads the hosts, the pass and the directory name from the
 * profile once, and the other methods work from those values. A host that does not parse is left
 * empty. Address builders return an empty string when their host is not available, so callers must
 * check for that before a request. Building and recognising share the same path constants, so a
 * path changed here changes for both.
 */
#include "controller/MakerService.h"

#include "framework/FrameworkConstants.h"
#include "platform/ProfileStore.h"

#include <QHostAddress>

namespace {

constexpr char HostEntry[] = "ProductWebHost";
constexpr char RatingsPassEntry[] = "RatingsPass";
constexpr char DefaultRatingsPass[] = "harbelquintow";
constexpr char DirectoryHostEntry[] = "DirectoryServiceHost";
constexpr char DirectoryNameEntry[] = "DirectoryServiceName";
constexpr char DefaultDirectoryName[] = "Plenvor";
// Used under both the product host and the directory host; the closing slash lets a script name
// follow directly.
constexpr char ScriptsPath[] = "/scripts/";

constexpr char MessageListPath[] = "/messages/lumvio.xml";
// The message list of the program's other edition, which the service may still answer.
constexpr char OtherMessageListPath[] = "/messages/lumvioplus.xml";
constexpr char MessageFolderPath[] = "/messages/";
constexpr char RatingsPath[] = "/rateepisodes.php";
constexpr char PostListingPath[] = "/getPostListing.php";
constexpr char FeedbackPath[] = "/lumvio_feedback.php";

// The service's own pages whose links the program follows.
constexpr struct {
    const char* m_pPath;
    MakerService::Page m_nPage;
} LinkPages[] = {
    { "/play_episode.php", MakerService::PlayEpisodePage },
    { "/add_episode_intoplaylist.php", MakerService::AddEpisodeIntoPlaylistPage },
    { "/download_episode.php", MakerService::DownloadEpisodePage },
    { "/add_episode_intodownloadlist.php", MakerService::AddEpisodeIntoDownloadListPage },
    { "/addpodcast.php", MakerService::AddPodcastPage },
};

// Each query brings its own "?", so an address can take just one of them.
constexpr char FirstRunQuery[] = "?firstrun=true";
constexpr char FirstUpdateRunQuery[] = "?firstupdaterun=true";
constexpr char RatingsPassQuery[] = "?pass=";
constexpr char PostListingQuery[] = "?postidlist=";

// QUrl gives the scheme in lower case, so a plain comparison is enough.
bool IsWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The host value as scheme, host and port only; empty when it is anything else.
QUrl ParseHost(const QString& text)
{
    // Strict mode makes malformed text invalid, where the default mode would try to repair it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !IsWebScheme(url.scheme()) || url.host().isEmpty())
        return QUrl();
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QUrl();
    // A lone "/" is accepted but not copied, because the paths added later start with a slash. A
    // host value with a folder is refused, not cut short.
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return QUrl();
    QUrl host;
    host.setScheme(url.scheme());
    host.setHost(url.host());
    // Without a port in the text this passes on -1, which leaves the port unset.
    host.setPort(url.port());
    return host;
}

// Makes a default port and a written one comparable: https without a port gives 443, the same as
// https with 443.
int EffectivePort(const QUrl& url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

// Later changes to the profile do not reach an existing object.
MakerService::MakerService()
    : m_uHost(ParseHost(ProfileStore::GetProfileString(
        QLatin1String(PROFILE_APP_SECTION), QLatin1String(HostEntry))))
    , m_sRatingsPass(ProfileStore::GetProfileString(QLatin1String(PROFILE_APP_SECTION),
          QLatin1String(RatingsPassEntry), QLatin1String(DefaultRatingsPass)))
    , m_uDirectoryHost(ParseHost(ProfileStore::GetProfileString(
          QLatin1String(PROFILE_APP_SECTION), QLatin1String(DirectoryHostEntry))))
    , m_sDirectoryName(ProfileStore::GetProfileString(QLatin1String(PROFILE_APP_SECTION),
          QLatin1String(DirectoryNameEntry), QLatin1String(DefaultDirectoryName)))
{
}

QString MakerService::GetDirectoryScriptsAddress() const
{
    if (!IsDirectoryAvailable())
        return QString();
    return m_uDirectoryHost.toString() + QLatin1String(ScriptsPath);
}

// The script name is added as it stands, without encoding. The empty check keeps a bare script
// name from passing as an address.
QString MakerService::GetProductScriptAddress(const QString& script) const
{
    const QString folder = Address(ScriptsPath);
    return folder.isEmpty() ? folder : folder + script;
}

QString MakerService::GetHostAddress() const
{
    return m_uHost.toString();
}

// The path must start with a slash, since the host text ends without one.
QString MakerService::Address(const char* path) const
{
    if (!IsAvailable())
        return QString();
    return GetHostAddress() + QLatin1String(path);
}

// A run that is neither of the two first runs gets the plain address without a query.
QString MakerService::GetMessageListAddress(RunKind run) const
{
    QString address = Address(MessageListPath);
    if (address.isEmpty())
        return address;
    if (run == FirstRun)
        address += QLatin1String(FirstRunQuery);
    else if (run == FirstRunAfterUpdate)
        address += QLatin1String(FirstUpdateRunQuery);
    return address;
}

// Encoding keeps the pass a single value: "a&b" goes out as "a%26b".
QString MakerService::GetRatingsAddress() const
{
    const QString address = Address(RatingsPath);
    if (address.isEmpty())
        return address;
    return address + QLatin1String(RatingsPassQuery)
        + QString::fromLatin1(QUrl::toPercentEncoding(m_sRatingsPass));
}

// Commas are exempt from encoding because they separate the ids: "3,5&x=1" becomes "3,5%26x%3D1".
QString MakerService::GetPostListingAddress(const QString& postIds) const
{
    const QString address = Address(PostListingPath);
    if (address.isEmpty())
        return address;
    // The ids stay one query value, whatever the link that named them carried.
    return address + QLatin1String(PostListingQuery)
        + QString::fromLatin1(QUrl::toPercentEncoding(postIds, ","));
}

// Returns NoPage unless scheme, host and port all match the service, so an http link does not
// match an https host. Only the path decides after that, so a query such as the first-run one
// makes no difference.
MakerService::Page MakerService::GetPage(const QString& address) const
{
    if (!IsAvailable())
        return NoPage;
    // Dot segments are resolved before the comparison, so "/messages/../addpodcast.php" counts as
    // "/addpodcast.php".
    const QUrl url = QUrl(address, QUrl::StrictMode).adjusted(QUrl::NormalizePathSegments);
    if (!url.isValid() || url.scheme() != m_uHost.scheme() || url.host() != m_uHost.host()
        || EffectivePort(url) != EffectivePort(m_uHost))
        return NoPage;
    // Encoded separators stay encoded, so a name cannot smuggle a folder step in.
    const QString path = url.path(QUrl::PrettyDecoded);
    // The message lists lie in the message folder themselves, so they must be tested before the
    // folder rule below, which would report them as MessageFilePage.
    if (path == QLatin1String(MessageListPath) || path == QLatin1String(OtherMessageListPath))
        return MessageListPage;
    if (path == QLatin1String(RatingsPath))
        return RatingsPage;
    if (path == QLatin1String(PostListingPath))
        return PostListingPage;
    for (const auto& link : LinkPages) {
        if (path == QLatin1String(link.m_pPath))
            return link.m_nPage;
    }
    // The last segment is decoded once more for the check: "a%2Fb" turns into "a/b" and is
    // refused. The bare folder address has an empty name and is refused too.
    const QString name = QUrl::fromPercentEncoding(path.section('/', -1).toUtf8());
    if (path.startsWith(QLatin1String(MessageFolderPath)) && !name.isEmpty() && !name.contains('/')
        && name != QLatin1String(".") && name != QLatin1String(".."))
        return MessageFilePage;
    return NoPage;
}

QString MakerService::GetFeedbackAddress() const
{
    if (!IsAvailable())
        return QString();
    if (m_uHost.scheme() != QLatin1String("https") && !QHostAddress(m_uHost.host()).isLoopback())
        return QString();
    return Address(FeedbackPath);
}
