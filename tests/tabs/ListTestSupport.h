#pragma once

#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "platform/ThreadMessage.h"
#include "tabs/CLumvioListCtrl.h"
#include "tabs/CLumvioListItem.h"
#include "tabs/TabsConstants.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Waits, serving events, until the condition holds or the deadline passes.
template <typename F> bool WaitFor(F condition, int milliseconds = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A row of a fixed height that fills its rectangle with its colour (blue while
// selected) and draws its children below itself while expanded.
class TestRow : public CLumvioListItem {
public:
    explicit TestRow(int height = 20, QRgb colour = 0xDDDDDD)
        : m_nColour(colour)
    {
        m_nHeight = height;
        ++s_nAlive;
    }
    ~TestRow() override
    {
        --s_nAlive;
        ++s_nFreed;
    }

    int GetItemHeight(bool withChildren) override
    {
        int height = m_nHeight;
        if (withChildren && m_bExpanded) {
            for (CLumvioListItem* child : std::as_const(m_aChildren))
                height += child->GetItemHeight(true) + LUMLIST_ROW_GAP;
        }
        return height;
    }

    int DrawItem(QPainter* dc, QRect rowRect, int, const QList<LumListColumn*>&) override
    {
        m_rcItem = QRect(rowRect.left(), rowRect.top(), rowRect.width(), m_nHeight);
        dc->fillRect(m_rcItem, QColor(m_bSelected ? 0x0000FF : m_nColour));
        ++m_nDrawn;
        if (m_onDraw)
            m_onDraw();
        int y = rowRect.top() + m_nHeight + LUMLIST_ROW_GAP;
        if (m_bExpanded) {
            for (CLumvioListItem* child : std::as_const(m_aChildren))
                y += child->DrawItem(
                    dc, QRect(rowRect.left() + 10, y, rowRect.width() - 10, 0), 0, {});
        } else {
            for (CLumvioListItem* child : std::as_const(m_aChildren))
                child->ResetItemRects();
        }
        return y - rowRect.top();
    }

    QString GetItemColumnText(int column) override { return m_mColumnTexts.value(column); }
    int IsKeyJumpTarget() override { return m_bJump ? 1 : 0; }
    int UpdateItemContent(int) override { return ++m_nUpdates; }

    QRgb m_nColour;
    bool m_bJump = false;
    int m_nDrawn = 0;
    int m_nUpdates = 0;
    QHash<int, QString> m_mColumnTexts;
    std::function<void()> m_onDraw;

    static inline std::atomic<int> s_nAlive { 0 };
    static inline std::atomic<int> s_nFreed { 0 };
};

// One notification as its receiver saw it, with what its parameters pointed at copied.
struct ListNote {
    unsigned nMessage = 0;
    WPARAM wParam = 0;
    Focusable* pRecord = nullptr;
    QPoint point;
    QList<Focusable*> aRecords;
};

// The owner of a list under test: it records the notifications the list sends it.
class NoteRecorder : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<ListNote> m_aNotes;

    std::vector<ListNote> Take() { return std::exchange(m_aNotes, {}); }
    int Count(unsigned message) const
    {
        int count = 0;
        for (const ListNote& note : m_aNotes)
            count += note.nMessage == message ? 1 : 0;
        return count;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != ThreadMessageEvent::EventType())
            return QWidget::event(event);
        auto* message = static_cast<ThreadMessageEvent*>(event);
        ListNote note;
        note.nMessage = message->message();
        note.wParam = message->wParam();
        if (note.nMessage == WM_LUMLIST_CONTEXTMENU || note.nMessage == WM_LUMLIST_HEADERRCLICK)
            note.point = *reinterpret_cast<const QPoint*>(message->wParam());
        if (note.nMessage == WM_LUMLIST_DELETE)
            note.aRecords = *reinterpret_cast<const QList<Focusable*>*>(message->lParam());
        else
            note.pRecord = reinterpret_cast<Focusable*>(message->lParam());
        m_aNotes.push_back(note);
        return true;
    }
};

// A list in a recording owner, with a record registered for each row it adds.
class ListHarness {
public:
    explicit ListHarness(QSize size = QSize(300, 200))
    {
        m_owner.resize(size);
        m_pList = new CLumvioListCtrl(&m_owner);
        m_pList->m_bNotifyParent = true;
        m_pList->setGeometry(QRect(QPoint(0, 0), size));
    }
    ~ListHarness()
    {
        m_pList->ClearRows();
        // A new record is held by its registration alone: leaving the panel frees it.
        for (auto [record, row] : m_aRecords)
            m_pList->DeRegisterFocusable(record, row);
    }

    // Adds a row of the height under the key, with a record of its own.
    TestRow* Add(
        const QString& key, int height = 20, CLumvioListItem* parent = nullptr, bool append = false)
    {
        auto* row = new TestRow(height);
        row->m_sSortText = key;
        auto* record = new Focusable(RELATION_RSSPOST, nullptr);
        m_pList->RegisterFocusable(record, row, 0);
        m_aRecords.push_back({ record, row });
        m_pList->AddRow(row, key, parent, append);
        return row;
    }

    Focusable* RecordOf(CLumvioListItem* row) const { return m_pList->GetFocusable(row); }

    // Paints the list once, so that rows know where they were drawn.
    QImage Paint(qreal ratio = 1.0)
    {
        QImage image((QSizeF(m_pList->size()) * ratio).toSize(), QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        m_pList->render(&image);
        return image;
    }

    void Show()
    {
        m_owner.show();
        QApplication::setActiveWindow(&m_owner);
        m_pList->setFocus();
        WaitFor([this] { return m_pList->hasFocus(); });
        Paint();
    }

    NoteRecorder m_owner;
    CLumvioListCtrl* m_pList;
    std::vector<std::pair<Focusable*, CLumvioListItem*>> m_aRecords;
};
