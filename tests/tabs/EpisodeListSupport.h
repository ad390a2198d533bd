#pragma once

#include "ListTestSupport.h"
#include "controller/CLumvioMenu.h"
#include "controller/ControllerTestSupport.h"
#include "items/ChannelItem.h"
#include "items/PodcastItem.h"
#include "posts/PostCtrl.h"
#include "tabs/CEpisodeListItem.h"
#include "tabs/CLumvioEpisodeListCtrl.h"
#include "tabs/EpisodeListConstants.h"

#include <QAction>
#include <QTest>

// The post content view's stand-in: keeps the record of every fill it is sent.
class ChildPanel : public IPanel {
public:
    QPointer<QObject> GetCWnd() override { return &m_window; }
    LRESULT OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam) override
    {
        // A null record is kept as well, which is how a test sees that the content view was
        // emptied.
        if (message == PVNM_FILL)
            m_aShown.append(reinterpret_cast<PANELVIEWMESSAGE*>(lParam)->m_pFocusable);
        return 0;
    }
    // Plain pointers, meant for comparing. A record may have been freed since.
    QList<Focusable*> m_aShown;

private:
    QObject m_window;
};

// One entry of a menu as the user would see it.
struct MenuEntry {
    QString m_sText;
    // 0 for a separator.
    int m_nCommand = 0;
    bool m_bGreyed = false;
    bool m_bChecked = false;
    // 0 for the menu itself, one more for each submenu further in.
    int m_nDepth = 0;
};

// A channel's store with an episode list over it in a window; a recorder that takes
// every GUI command before the controllers do; menus answered by a chooser.
class EpisodeListTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // Has to run before the controller starts, as that is when such settings are read.
        BeforeStart();
        StartController();
        m_pCommands = new CommandRecorder(1, Codes());
        // Registered before the list exists, so that no command of the list goes past it.
        GlobalResourceCtrl::RegisterResourceCtrl(m_pCommands);
        m_owner.resize(560, 420);
        m_pList = new CLumvioEpisodeListCtrl(&m_owner);
        m_pList->setGeometry(0, 0, 560, 420);
        m_pList->AddChildPanel(&m_child);
        m_pChannel = AddChannelItem(QStringLiteral("http://feeds.example/list.xml"));
        // The chooser holds this fixture's address, so TearDown has to remove it.
        CLumvioMenu::SetChooser([this](CLumvioMenu* menu) {
            m_aMenu.clear();
            ReadMenu(menu, 0);
            ++m_nMenus;
            return m_nChoice;
        });
    }
    void TearDown() override
    {
        CLumvioMenu::SetChooser(nullptr);
        // The list goes while the recorder, the controller and m_child still exist. Deleting it
        // also takes it out of m_owner, which would otherwise delete it later.
        delete m_pList;
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pCommands);
        // Released after it has been deregistered, so that it cannot be called once it is gone.
        m_pCommands->Release();
        ControllerTest::TearDown();
    }

    // Settings the controller reads at its start.
    virtual void BeforeStart() { }

    static QList<int> Codes()
    {
        QList<int> codes;
        // The download engine's own requests stay with its stand-in.
        for (int code = 29100; code <= 29999; ++code) {
            if (code != CMD_COM_QUEUE_REQUEST && code != CMD_COM_CANCEL_FEED_UPDATE)
                codes.append(code);
        }
        return codes;
    }

    // Goes depth first: a submenu's entries come right after the entry that opens it, and so they
    // shift the index of those that follow.
    void ReadMenu(QMenu* menu, int depth)
    {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                m_aMenu.append({ QStringLiteral("-"), 0, false, false, depth });
                continue;
            }
            m_aMenu.append({ action->text(), CLumvioMenu::GetCommandID(action),
                !action->isEnabled(), action->isChecked(), depth });
            if (action->menu())
                ReadMenu(action->menu(), depth + 1);
        }
    }
    // Gives the first match at any depth, or null. The pointer leads into m_aMenu and is no longer
    // valid once another menu opens.
    const MenuEntry* Entry(const QString& text) const
    {
        for (const MenuEntry& entry : m_aMenu) {
            if (entry.m_sText == text)
                return &entry;
        }
        return nullptr;
    }

    PostCtrl* Store() const { return m_pChannel->GetPostCtrl(0); }
    void Fill(ResourceController* store)
    {
        PANELVIEWMESSAGE message;
        // -1 fits no store, so a null store empties the list.
        message.m_nResourceCtrlID = store ? store->GetResourceControllerID() : -1;
        m_pList->SendPanelMessage(PVNM_FILL, 0, reinterpret_cast<LPARAM>(&message));
    }
    // A stored episode of the channel.
    PodcastItem* Episode(const QString& title, const QString& enclosure = {}, int status = 0,
        qint64 size = 0, const QString& description = QStringLiteral("About it"))
    {
        auto* episode = new PodcastItem;
        // Runs on through all the tests of the program, so no two episodes get the same GUID.
        static int counter = 0;
        ++counter;
        episode->SetGUID(QStringLiteral("L%1").arg(counter));
        episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("post-L%1").arg(counter), 1);
        episode->SetValueStr(PODCAST_TITLE, title, 1);
        episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
        episode->SetValueStr(PODCAST_DESC, description, 1);
        episode->SetValueLong(PODCAST_FILESIZE, size, 1);
        // Keeps the day between 1 and 28: number 27 gives 28, number 28 gives 1 again. A later
        // episode is therefore not always the newer one.
        episode->SetPublicationDateTime(OleDateTime(2024, 1, 1 + counter % 28, 10, 0, 0));
        episode->SetFocusableStatus(status);
        // Stored last, with its fields already set, so that whoever is told of it finds it
        // complete.
        return InsertEpisode(Store(), episode);
    }
    CEpisodeListItem* Row(int index) const
    {
        // The index must be that of an existing row.
        return static_cast<CEpisodeListItem*>(m_pList->GetRows().at(index));
    }
    // In row order and as the user sees them, so "  A small" comes back as "A small".
    QStringList Titles() const
    {
        QStringList titles;
        for (CLumvioListItem* row : m_pList->GetRows())
            titles.append(
                CEpisodeListItem::ShownText(static_cast<CEpisodeListItem*>(row)->GetTitle()));
        return titles;
    }
    void SelectAll() { QTest::keyClick(m_pList, Qt::Key_A, Qt::ControlModifier); }
    // Paints at once into an image, without waiting for the window. Needed before looking at
    // anything the list works out while painting.
    QImage Paint()
    {
        QImage image(m_pList->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        m_pList->render(&image);
        return image;
    }

    QWidget m_owner;
    CLumvioEpisodeListCtrl* m_pList = nullptr;
    ChildPanel m_child;
    ChannelItem* m_pChannel = nullptr;
    CommandRecorder* m_pCommands = nullptr;
    // The last opened menu only. m_nMenus counts them all since the test began.
    QList<MenuEntry> m_aMenu;
    int m_nChoice = 0;
    int m_nMenus = 0;
};
