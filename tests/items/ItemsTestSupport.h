#pragma once

#include "controller/CLumvioMenu.h"
#include "controller/ControllerRelations.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "framework/ResourceController.h"
#include "platform/ThreadMessage.h"

#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

// A controller that records the commands offered to it, takes those it is told to,
// and answers GetFocusable_wID from a table.
class RecordingController : public ResourceController {
public:
    struct Command {
        int m_nCode = 0;
        Focusable* m_pRecord = nullptr;
        QList<Focusable*> m_aSelection;
    };

    RecordingController(int id, QList<int> accepts)
        : m_aAccepts(std::move(accepts))
    {
        SetResourceControllerID(id);
        SetLoaded(1);
    }

    int InterpretGUICommand(PANELVIEWMESSAGE* message, int*) override
    {
        if (!m_aAccepts.contains(message->m_nCommand))
            return 0;
        m_aCommands.append({ message->m_nCommand, message->m_pFocusable, message->m_aSelection });
        return 1;
    }
    Focusable* GetFocusable_wID(int id) override { return m_mByID.value(id, nullptr); }

    QList<int> m_aAccepts;
    QList<Command> m_aCommands;
    QHash<int, Focusable*> m_mByID;
};

// The window a panel shows its menus for: it keeps the commands posted to it.
class RecordingWindow : public QWidget {
public:
    bool event(QEvent* e) override
    {
        if (e->type() != ThreadMessageEvent::EventType())
            return QWidget::event(e);
        auto* message = static_cast<ThreadMessageEvent*>(e);
        if (message->message() == WM_COMMAND)
            m_aCommands.append(int(message->wParam()));
        return true;
    }
    QList<int> m_aCommands;
};

class TestPanel : public IIPanel {
public:
    explicit TestPanel(QObject* window)
        : m_pWindow(window)
    {
    }
    QPointer<QObject> GetCWnd() override { return m_pWindow; }

    QPointer<QObject> m_pWindow;
};

// The rows of a menu, one text per entry: "label|command" with " (grey)" for a greyed
// entry, "-" for a separator, "label>" for a submenu followed by its rows indented by
// two blanks.
inline QStringList MenuRows(const QMenu* menu, const QString& indent = QString())
{
    QStringList rows;
    for (const QAction* action : menu->actions()) {
        QString row;
        if (action->isSeparator()) {
            row = QStringLiteral("-");
        } else if (action->menu()) {
            row = action->text() + u'>';
        } else {
            row = action->text() + u'|' + QString::number(CLumvioMenu::GetCommandID(action));
        }
        if (!action->isSeparator() && !action->isEnabled())
            row += QStringLiteral(" (grey)");
        rows.append(indent + row);
        if (action->menu())
            rows += MenuRows(action->menu(), indent + QStringLiteral("  "));
    }
    return rows;
}

// The rows bins and channels share, from the separator after "Delete" to the end of the
// submenu "More Commands ...", with the sweeper entry of the item.
inline QStringList InsideCommandRows(const QString& sweeperRow)
{
    return { "-", "Mark all inside as played/read|29115", "Play new episodes inside|29916",
        "Download new episodes inside|29176", "-", "More Commands ...>",
        "  Mark all as unplayed/unread|29116", "  -", "  Play all episodes inside|29909",
        "  Play all downloaded episodes inside|29910", "  Add all episodes to playlist|29902",
        "  Add all downloaded episodes to playlist|29911", "  -",
        "  Download all episodes inside|29124", "  Add all to the download list|29125",
        "  Open download folder|29178", "  -", "  Delete all inside|29128",
        "  Delete all but the newest one|29174", "  Delete all played/read posts|29138",
        "  " + sweeperRow, "  -", "  Export all downloaded episodes inside|29119" };
}

// The registry and the record kinds of the controllers library, a settings record, and
// a folder of its own for the stores, as while the program runs.
class ItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
        // The settings and activity stores of a running program hold the first ids.
        GlobalResourceCtrl::SetLastDBID(FirstStoreID);
        RegisterControllerRelations();
        m_pSettings = std::make_unique<Preferences>();
        Preferences::SetGlobalPreferences(m_pSettings.get());
    }
    void TearDown() override
    {
        CLumvioMenu::SetChooser(nullptr);
        for (ResourceController* controller : std::as_const(m_aControllers)) {
            GlobalResourceCtrl::DeRegisterResourceCtrl(controller);
            controller->Release();
        }
        Preferences::SetGlobalPreferences(nullptr);
        m_pSettings.reset();
        m_pRegistry->ClearDBRegisteries();
        delete m_pRegistry;
    }

    // A recording controller registered under the id until the test ends.
    RecordingController* AddController(int id, QList<int> accepts = {})
    {
        auto* controller = new RecordingController(id, std::move(accepts));
        controller->SetRunningPath(m_dir.path());
        GlobalResourceCtrl::RegisterResourceCtrl(controller);
        m_aControllers.append(controller);
        return controller;
    }

    static constexpr int FirstStoreID = 5;

    QTemporaryDir m_dir;
    GlobalResourceCtrl* m_pRegistry = nullptr;
    std::unique_ptr<Preferences> m_pSettings;
    QList<ResourceController*> m_aControllers;
};
