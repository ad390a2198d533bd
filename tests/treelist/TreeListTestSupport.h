#pragma once

#include "controls/RowItem.h"
#include "controls/TreeListCtrl.h"
#include "platform/ThreadMessage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QList>
#include <QTest>
#include <QWidget>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// What one notification carried, copied while it was being sent.
struct Note {
    unsigned code;
    RowItem* row;
    unsigned state;
    qint32 value;
    QPoint point;
};

// A parent window that keeps every notification its list sends up.
class NoteParent : public QWidget {
public:
    QList<Note> m_aNotes;

    QList<Note> Of(unsigned code) const
    {
        QList<Note> notes;
        for (const Note& note : m_aNotes) {
            if (note.code == code)
                notes.append(note);
        }
        return notes;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != ThreadMessageEvent::EventType())
            return QWidget::event(event);
        const auto* note = reinterpret_cast<const _struct_LUMLISTNOTIFMSG*>(
            static_cast<ThreadMessageEvent*>(event)->lParam());
        m_aNotes.append({ note->code, note->pRow, note->uState, note->lValue,
            QPoint(note->hitInfo.x, note->hitInfo.y) });
        return true;
    }
};

// A list of one column (or more) in a 400 x 300 parent that hears its notifications.
class TreeListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pParent = std::make_unique<NoteParent>();
        m_pParent->resize(WindowWidth, WindowHeight);
        m_pList = MakeList();
        m_pList->setGeometry(0, 0, WindowWidth, WindowHeight);
        m_pList->m_bNotifyParent = 1;
        m_pList->InsertHeaderColumn(0, 150, QStringLiteral("Name"), 0, -1, -1, -1);
    }

    virtual TreeListCtrl* MakeList() { return new TreeListCtrl(m_pParent.get()); }

    RowItem* MakeRow(const QString& text, int key = -1)
    {
        RowItem* row = m_pList->CreateRow();
        row->SetTextColumn(0, text, -1, 0, key);
        return row;
    }

    RowItem* Add(const QString& text, RowItem* parent = nullptr, int key = -1, int cumulative = 0)
    {
        RowItem* row = MakeRow(text, key);
        m_pList->InsertRow(row, parent, cumulative);
        return row;
    }

    QStringList TopTexts() const
    {
        QStringList texts;
        for (const RowItem* row : std::as_const(m_pList->m_aRows))
            texts.append(row->GetColumnText(0));
        return texts;
    }

    // Shows the window and paints the list once, so that hit tests have rectangles.
    void ShowAndPaint()
    {
        m_pParent->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pParent.get()));
        Paint();
    }

    QImage Paint() { return m_pList->grab().toImage(); }

    // The middle of a painted row, over its text.
    QPoint Centre(const RowItem* row) const
    {
        return QPoint(row->m_rcRow.x() + 60, row->m_rcRow.center().y());
    }

    static constexpr int WindowWidth = 400;
    static constexpr int WindowHeight = 300;
    std::unique_ptr<NoteParent> m_pParent;
    TreeListCtrl* m_pList = nullptr;
};
