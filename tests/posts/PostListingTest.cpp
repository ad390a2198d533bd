/*
 * Queues a second fill while a first one lists the store, then pumps the event loop, to show that
 * the two listings run one after the other and never nest.
 */
#include "PostsTestSupport.h"

#include <QCoreApplication>

class PostListing : public PostsTest { };

// A panel's fill that was asked for while another fill lists the store runs after that
// listing, never inside it.
TEST_F(PostListing, WindowMessagesWaitUntilTheListingReturns)
{
    PostCtrl* store = MakeChannel(21)->GetPostCtrl(0);
    ASSERT_NE(store, nullptr);
    Insert(store,
        { NewEpisode(QStringLiteral("a"), FOCUSABLE_STATUS_UNREAD),
            NewEpisode(QStringLiteral("b"), FOCUSABLE_STATUS_UNREAD),
            NewEpisode(QStringLiteral("c"), FOCUSABLE_STATUS_READ) });

    int depth = 0;
    int deepest = 0;
    QList<Focusable*> kept;
    const auto fill = [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        QList<Focusable*> records;
        store->GetFocusables_wFilter(&records, nullptr);
        kept += records;
        --depth;
    };
    QObject window;
    // The queued connection only posts the call, so it waits for processEvents below even though
    // sender and receiver share a thread.
    QMetaObject::invokeMethod(&window, fill, Qt::QueuedConnection);
    fill();
    EXPECT_EQ(deepest, 1) << "the second fill ran inside the first";
    EXPECT_EQ(kept.size(), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(kept.size(), 6) << "the second fill ran once the first returned";
    // Both fills list the same three records, so each pointer occurs twice and is released twice,
    // once per listing.
    for (Focusable* record : std::as_const(kept))
        record->Release(nullptr);
}
