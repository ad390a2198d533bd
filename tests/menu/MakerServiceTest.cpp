#include "controller/MakerService.h"
#include "platform/ProfileStore.h"

#include <gtest/gtest.h>

namespace {

void SetProfile(const QString& host, const QString& pass = QString())
{
    ProfileStore::WriteProfileString("Lumvio", "ProductWebHost", host);
    if (pass.isNull())
        ProfileStore::DeleteEntry("Lumvio", "RatingsPass");
    else
        ProfileStore::WriteProfileString("Lumvio", "RatingsPass", pass);
}

TEST(MakerService, Addresses_BuiltOnTheConfiguredHost)
{
    ProfileStore::DeleteEntry("Lumvio", "ProductWebHost");
    ProfileStore::DeleteEntry("Lumvio", "RatingsPass");
    {
        const MakerService unset;
        EXPECT_FALSE(unset.IsAvailable()) << "nothing is sent by default";
        EXPECT_EQ(unset.GetMessageListAddress(), "");
        EXPECT_EQ(unset.GetRatingsAddress(), "");
        EXPECT_EQ(unset.GetPostListingAddress("12"), "");
        EXPECT_EQ(unset.GetRatingsPass(), "harbelquintow");
    }

    SetProfile("http://127.0.0.1:8080");
    const MakerService service;
    EXPECT_TRUE(service.IsAvailable());
    EXPECT_EQ(service.GetHostAddress(), "http://127.0.0.1:8080");
    EXPECT_EQ(service.GetMessageListAddress(), "http://127.0.0.1:8080/messages/lumvio.xml");
    EXPECT_EQ(service.GetMessageListAddress(MakerService::FirstRun),
        "http://127.0.0.1:8080/messages/lumvio.xml?firstrun=true");
    EXPECT_EQ(service.GetMessageListAddress(MakerService::FirstRunAfterUpdate),
        "http://127.0.0.1:8080/messages/lumvio.xml?firstupdaterun=true");
    EXPECT_EQ(
        service.GetRatingsAddress(), "http://127.0.0.1:8080/rateepisodes.php?pass=harbelquintow");
    EXPECT_EQ(service.GetPostListingAddress("12,13"),
        "http://127.0.0.1:8080/getPostListing.php?postidlist=12,13");
    // Ids from a link cannot add query keys of their own.
    EXPECT_EQ(service.GetPostListingAddress("12&pass=x#y"),
        "http://127.0.0.1:8080/getPostListing.php?postidlist=12%26pass%3Dx%23y");

    SetProfile("HTTPS://Service.Example.ORG/", "other&pass");
    const MakerService secure;
    EXPECT_EQ(secure.GetHostAddress(), "https://service.example.org");
    EXPECT_EQ(secure.GetRatingsAddress(),
        "https://service.example.org/rateepisodes.php?pass=other%26pass");
}

TEST(MakerService, HostValue_OnlySchemeHostAndPortAreUsable)
{
    const struct {
        const char* value;
        const char* host;
    } cases[] = {
        { "", "" },
        { "   ", "" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080" },
        { " https://www.lumvio.com ", "https://www.lumvio.com" },
        { "http://[::1]:81", "http://[::1]:81" },
        { "www.lumvio.com", "" },
        { "ftp://www.lumvio.com", "" },
        { "javascript:alert(1)", "" },
        { "http://user:pw@www.lumvio.com", "" },
        { "http://www.lumvio.com/base", "" },
        { "http://www.lumvio.com/?a=1", "" },
        { "http://www.lumvio.com/#top", "" },
        { "http://", "" },
        { "http://host name", "" },
    };
    for (const auto& c : cases) {
        SetProfile(c.value);
        const MakerService service;
        EXPECT_EQ(service.GetHostAddress(), c.host) << c.value;
        EXPECT_EQ(service.IsAvailable(), *c.host != 0) << c.value;
    }
}

TEST(MakerService, GetPage_SameSchemeHostPortAndPath)
{
    SetProfile("http://127.0.0.1:8080");
    const MakerService service;
    const struct {
        const char* address;
        MakerService::Page page;
    } cases[] = {
        { "http://127.0.0.1:8080/messages/lumvio.xml", MakerService::MessageListPage },
        { "http://127.0.0.1:8080/messages/lumvio.xml?firstrun=true",
            MakerService::MessageListPage },
        { "HTTP://127.0.0.1:8080/messages/lumvioplus.xml", MakerService::MessageListPage },
        { "http://127.0.0.1:8080/messages/a/../lumvio.xml", MakerService::MessageListPage },
        { "http://127.0.0.1:8080/messages/Lumvio.xml", MakerService::MessageFilePage },
        { "http://127.0.0.1:8080/messages/banner.png", MakerService::MessageFilePage },
        { "http://127.0.0.1:8080/messages/img/banner.png?v=2", MakerService::MessageFilePage },
        { "http://127.0.0.1:8080/messages/%2E%2E", MakerService::NoPage },
        { "http://127.0.0.1:8080/messages/..", MakerService::NoPage },
        { "http://127.0.0.1:8080/messages/../secret.png", MakerService::NoPage },
        { "http://127.0.0.1:8080/messages/a%2F..%2F..%2Fx", MakerService::NoPage },
        { "http://127.0.0.1:8080/messages/", MakerService::NoPage },
        { "http://127.0.0.1:8080/messages", MakerService::NoPage },
        { "http://127.0.0.1:8080/messagesx/a.png", MakerService::NoPage },
        { "http://127.0.0.1:8080/rateepisodes.php?pass=x&rate=4", MakerService::RatingsPage },
        { "http://127.0.0.1:8080/getPostListing.php?postidlist=1", MakerService::PostListingPage },
        { "http://127.0.0.1:8080/getpostlisting.php?postidlist=1", MakerService::NoPage },
        { "http://127.0.0.1:8080/play_episode.php?url=u", MakerService::PlayEpisodePage },
        { "http://127.0.0.1:8080/add_episode_intoplaylist.php?url=u",
            MakerService::AddEpisodeIntoPlaylistPage },
        { "http://127.0.0.1:8080/download_episode.php?url=u", MakerService::DownloadEpisodePage },
        { "http://127.0.0.1:8080/add_episode_intodownloadlist.php?url=u",
            MakerService::AddEpisodeIntoDownloadListPage },
        { "http://127.0.0.1:8080/addpodcast.php?xml=x", MakerService::AddPodcastPage },
        // The page names anywhere else are not the service's links.
        { "http://evil.example/addpodcast.php?xml=x", MakerService::NoPage },
        { "http://127.0.0.1:8080/x/addpodcast.php?xml=x", MakerService::NoPage },
        { "pcast://127.0.0.1:8080/addpodcast.php?xml=x", MakerService::NoPage },
        { "http://127.0.0.1:8080/other/getPostListing.php?postidlist=1", MakerService::NoPage },
        { "https://127.0.0.1:8080/messages/lumvio.xml", MakerService::NoPage },
        { "http://127.0.0.1:8081/messages/lumvio.xml", MakerService::NoPage },
        { "http://127.0.0.1/messages/lumvio.xml", MakerService::NoPage },
        { "http://127.0.0.2:8080/messages/lumvio.xml", MakerService::NoPage },
        { "http://evil.example/messages/banner.png?http://127.0.0.1:8080/messages/x",
            MakerService::NoPage },
        { "http://127.0.0.1:8080@evil.example/messages/banner.png", MakerService::NoPage },
        { "not an address", MakerService::NoPage },
        { "", MakerService::NoPage },
    };
    for (const auto& c : cases)
        EXPECT_EQ(service.GetPage(c.address), c.page) << c.address;

    // The default port of the scheme is the same as no port.
    SetProfile("http://127.0.0.1");
    EXPECT_EQ(
        MakerService().GetPage("http://127.0.0.1:80/rateepisodes.php"), MakerService::RatingsPage);
    SetProfile("https://127.0.0.1:443");
    EXPECT_EQ(
        MakerService().GetPage("https://127.0.0.1/rateepisodes.php"), MakerService::RatingsPage);

    // Without a host no address is one of the pages.
    SetProfile("");
    EXPECT_EQ(
        MakerService().GetPage("http://127.0.0.1:8080/messages/lumvio.xml"), MakerService::NoPage);
}

} // namespace
