#include "EpisodeListSupport.h"
#include "platform/SentMessage.h"
#include "shell/CDragDropManager.h"

#include <gtest/gtest.h>

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_nPaints;
        return false;
    }
    int m_nPaints = 0;
};

TEST_F(EpisodeListTest, RowsAddedAfterAFrame_AskForTheNextFrame)
{
    m_owner.show();
    PaintCounter counter(m_pList);
    ASSERT_TRUE(WaitFor([&] { return counter.m_nPaints > 0; }));
    // Each row added changes the list's height, which asks for a frame; the first frame
    // must not keep the list from asking again.
    for (int round = 1; round <= 3; ++round) {
        auto* row = new TestRow(30);
        m_pList->AddRow(row, QStringLiteral("row %1").arg(round), nullptr, true);
        ASSERT_TRUE(WaitFor([&] { return row->m_nDrawn > 0; })) << "round " << round;
    }
    m_pList->ClearRows();
}

TEST_F(EpisodeListTest, DragStartWithoutItsDetails_StartsNoDrag)
{
    Episode(QStringLiteral("One"), QStringLiteral("http://x/1.mp3"));
    Fill(Store());
    EXPECT_EQ(SendWindowMessageForResult(m_pList, WM_DD_DRAGENTER, 0, 0), 0);
}

} // namespace
