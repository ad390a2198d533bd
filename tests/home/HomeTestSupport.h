#pragma once

#include "controller/ControllerTestSupport.h"
#include "home/HomePageConstants.h"
#include "home/HomePageGenerator.h"
#include "items/PodcastItem.h"

#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <memory>

// An episode that counts the holds on it, so a test sees every reservation given back.
class CountedEpisode : public PodcastItem {
public:
    void Reserve() override
    {
        ++m_nHolds;
        PodcastItem::Reserve();
    }
    int Release(int* deleted) override
    {
        --m_nHolds;
        return PodcastItem::Release(deleted);
    }
    int m_nHolds = 0;
};

// What the link commands ask of the view, counted.
class RecordingHost : public IHomePageHost {
public:
    void RefreshPage() override { ++m_nRefreshes; }
    void ShowServiceItemMenu(const QPoint& point) override { m_aMenus.append(point); }
    void StepBack() override { ++m_nBacks; }
    void ClearPlaylist() override { ++m_nClears; }
    void RunFeedbackDialog() override { ++m_nFeedbacks; }
    QPoint ClickPoint() const override { return { 40, 50 }; }

    int m_nRefreshes = 0;
    int m_nBacks = 0;
    int m_nClears = 0;
    int m_nFeedbacks = 0;
    QList<QPoint> m_aMenus;
};

// The home tab view's stand-in: its window takes the answers of listing requests (as the
// view does, dropping cancelled ones) and the messages the builder posts to it.
class ViewPanel : public IIPanel {
public:
    struct Answer {
        QString m_sURL;
        QString m_sQuery;
        QString m_sBody;
        int m_nStatus = 0;
    };

    class Window : public MessageWindow {
    public:
        explicit Window(ViewPanel* panel)
            : m_pPanel(panel)
        {
        }

    protected:
        void OnWindowMessage(unsigned message, WPARAM, LPARAM lParam,
            std::unique_ptr<MessageRecord> record) override;

    private:
        ViewPanel* m_pPanel;
    };

    ViewPanel()
        : m_window(this)
    {
    }
    QPointer<QObject> GetCWnd() override { return &m_window; }
    // Page requests sent to the view (PVNM_SHOW), with their flag.
    LRESULT OnSendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == PVNM_SHOW && lParam) {
            m_aShown.append(*reinterpret_cast<PANELVIEWMESSAGE*>(lParam));
            m_aShownFlags.append(int(wParam));
        }
        return 0;
    }

    QList<PANELVIEWMESSAGE> m_aShown;
    QList<int> m_aShownFlags;
    QList<Answer> m_aAnswers;
    int m_nDropped = 0;
    // Commands carried by posted page messages (the search command).
    QList<PANELVIEWMESSAGE> m_aPosted;

private:
    Window m_window;
};

// A data folder with the registry, the settings and the shipped page files; pages are
// built by a builder made for the test after its settings are set.
class HomePageTest : public ControllerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The builder, made on first use with the settings as they stand.
    HomePageGenerator* Builder();
    void NewBuilder() { m_pBuilder.reset(); }
    void SetMode(bool transform) { SetBool(Setting::UseXSLOnFly, transform ? 1 : 0); }
    // The directory service host and the product web host ("" for none).
    void SetServiceHosts(const QString& directory, const QString& product = {});

    QString Page(
        int code, int parameter = -1, const QString& linkText = {}, const QString& searchText = {});
    QString Page(const PANELVIEWMESSAGE& request) { return Builder()->GeneratePage(&request); }
    // The page as the view saves it: into the file the builder names.
    QString SavePage(const QString& text);

    QString TmpFolder() const { return m_dir.path() + QStringLiteral("/LumvioUser/Tmp"); }
    QString HelpFolder() const { return m_dir.path() + QStringLiteral("/Help"); }

    // A stored, fully loaded episode of a new channel, held by the test until tear-down.
    PodcastItem* StoredEpisode(const QString& title, const QString& enclosure,
        const QString& description = {}, int status = FOCUSABLE_STATUS_UNREAD);

    ViewPanel m_view;
    std::unique_ptr<HomePageGenerator> m_pBuilder;
    QList<Focusable*> m_aHeld;
    ChannelItem* m_pChannel = nullptr;
};

// Pages over the running subscriptions controller, with episodes the test made and holds
// (CountedEpisode) until the builder and the controller are gone.
class HeldEpisodesTest : public HomePageTest {
protected:
    void SetUp() override
    {
        HomePageTest::SetUp();
        SetMode(false);
        StartController();
    }
    void TearDown() override
    {
        m_pBuilder.reset();
        StopController();
        for (CountedEpisode* episode : std::as_const(m_aEpisodes))
            episode->Release(nullptr);
        HomePageTest::TearDown();
    }

    QList<CountedEpisode*> m_aEpisodes;
};

// Takes the addresses the program hands to the desktop (web, mail and local ones) for
// as long as it lives.
class DesktopCatcher : public QObject {
    Q_OBJECT
public:
    DesktopCatcher();
    ~DesktopCatcher() override;
    QStringList m_aOpened;

public slots:
    void Open(const QUrl& url) { m_aOpened.append(url.toString()); }
};

// ---- Reading pages back ----

// Parses the text with libxml2's HTML parser and reports what a browser would run:
// script elements, on* attributes, javascript: addresses, embedded frames.
QStringList ActiveContent(const QString& html);
// All text of the HTML page, as a browser shows it.
QString VisibleText(const QString& html);
// The values of an attribute in the HTML page, in document order.
QStringList AttributeValues(const QString& html, const QString& attribute);
// Empty when the text is well-formed XML, else the first error.
QString XmlError(const QString& xml);
// The HTML that xsltproc makes of the XML page saved in the folder of its decorator.
QString RunXsltproc(const QString& xmlPath);
// The value of the first element with that name in an XML page, or of an XPath.
QString XPathText(const QString& xml, const QString& xpath);
int XPathCount(const QString& xml, const QString& xpath);
