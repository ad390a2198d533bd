#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// What the program shows, as its test build's layout log lists it: one entry per line,
// fields separated by tabs.
//   window  <id> <class> x y w h <active> <title>
//   control <control id or -> <class> x y w h <state> <text>
//   list    <name> x y w h
//   row     <list name> <index> x y w h <state> <text>
//   tab     <tab bar> <index> x y w h <current or -, then ",hidden" when scrolled out> <text>
//   menuitem <menu> <command id or -> x y w h <disabled or -> <text>
//   page    x y w h <url> <title>
//   pagetext <text>
//   link    <href> x y w h <text>       field <name> x y w h <value>
struct LayoutEntry {
    QString m_sKind;
    // The window the entry belongs to (its id), from the last "window" line before it.
    QString m_sWindow;
    QString m_sName;
    QString m_sClass;
    QRect m_rect;
    QString m_sState;
    QString m_sText;
};

class Layout {
public:
    static Layout Read(const QString& path);

    QList<LayoutEntry> Entries(const QString& kind) const;
    QList<LayoutEntry> Windows() const { return Entries(QStringLiteral("window")); }
    // The windows other than the main frame (dialogs, menus, pop-ups).
    QList<LayoutEntry> OtherWindows() const;
    const LayoutEntry* MainWindow() const;
    // A window whose title contains the text, or of that class.
    const LayoutEntry* WindowTitled(const QString& title) const;
    // A control by its id, in any window (the last one listed when several show it).
    const LayoutEntry* Control(int id) const;
    const LayoutEntry* ControlNamed(const QString& text) const;
    // A control of the window (its id), by its control id or its text without "&".
    const LayoutEntry* ControlOf(const QString& window, const QString& key) const;
    const LayoutEntry* Link(const QString& href) const;
    QList<LayoutEntry> Rows(const QString& list = QString()) const;
    // The rows of every list whose text contains the text.
    QList<LayoutEntry> RowsWith(const QString& text) const;
    QString PageText() const;
    // The Home page's search inside the subscriptions, on its Search tab (beside the
    // directory's search form when there is a directory): the page's last "query" field;
    // empty while that tab is not shown.
    LayoutEntry SearchInsideField() const;
    // A tab of any tab bar, or an entry of an open menu, by its text.
    const LayoutEntry* Tab(const QString& text) const;
    const LayoutEntry* MenuItem(const QString& text) const;
    bool IsEmpty() const { return m_aEntries.isEmpty(); }

private:
    QList<LayoutEntry> m_aEntries;
};

// How long the program may take to show its first window, and a step for what it waits
// for.
inline constexpr int StartMs = 120000;
inline constexpr int StepMs = 60000;

// One run of the real program on its own X display, driven from outside with xdotool
// and watched through its layout log, its files and its exit.
class E2eSession {
public:
    E2eSession();
    ~E2eSession();

    // Starts Xvfb on a free display; false with the reason in Error().
    bool StartDisplay();
    // Starts the program on the session's folders with the arguments.
    bool StartProgram(const QStringList& arguments = {});
    bool IsRunning() const;
    // Waits for the program to end; its exit code, or -1 when it did not end in time or
    // crashed.
    int WaitForExit(int milliseconds);
    void KillProgram();
    // True for code 0, and for a sanitizer build's leak report that names only system
    // libraries.
    bool EndedCleanly(int code) const;
    qint64 ProgramPid() const;

    Layout CurrentLayout() const { return Layout::Read(m_sLayoutLog); }
    // Polls the layout until the condition holds; false at the deadline.
    bool WaitForLayout(
        const std::function<bool(const Layout&)>& condition, int milliseconds = 30000);
    static bool WaitFor(const std::function<bool()>& condition, int milliseconds = 30000);

    // Input from outside, as a user gives it.
    bool Focus(const LayoutEntry& window);
    bool FocusMainWindow();
    bool Key(const QString& keys);
    bool Type(const QString& text);
    bool Click(const QPoint& point, int button = 1);
    bool DoubleClick(const QPoint& point);
    bool ClickEntry(const LayoutEntry& entry) { return Click(entry.m_rect.center()); }

    // Steps as a user takes them; the waiting ones wait for what they need to show.
    bool MainKey(const QString& keys) { return FocusMainWindow() && Key(keys); }
    // Waits for a window whose title contains the text and gives it the keyboard.
    bool FocusWindow(const QString& title, int milliseconds = StepMs);
    bool WindowGone(const QString& title, int milliseconds = StepMs);
    // Waits until the control shows enabled, then clicks its middle.
    bool ClickControl(int id, int milliseconds = StepMs);
    // Clicks into a text field, replaces its text with the text typed.
    bool TypeInto(int id, const QString& text);
    // Clicks a link of the page once it holds still (the page lays itself out while its
    // parts load), again while what the click should bring does not come. Given the page
    // (a part of its address), that page is first scrolled by the wheel while the link is
    // outside its visible part; a scroll uses up an attempt.
    bool ClickLink(const QString& href, const std::function<bool(const Layout&)>& done,
        int attempts = 3, const QString& scrolledPage = QString());

    // A PNG of the whole screen in the build's screenshot folder.
    void Screenshot(const QString& name);
    // The program's output so far (its log).
    QString ProgramOutput() const;

    QString DataFolder() const { return m_sRoot + QStringLiteral("/data"); }
    QString Root() const { return m_sRoot; }
    QString Error() const { return m_sError; }
    QString Display() const { return m_sDisplay; }

private:
    bool Xdotool(const QStringList& arguments);
    QProcessEnvironment ProgramEnvironment() const;
    // Lets the double-click time of the last click of the button pass, so that two
    // single clicks never arrive as one double click.
    void WaitOutDoubleClick(int button);
    void Clicked(int button);

    QTemporaryDir m_dir;
    QString m_sRoot;
    QString m_sLayoutLog;
    QString m_sDisplay;
    QString m_sError;
    std::unique_ptr<QProcess> m_pXvfb;
    std::unique_ptr<QProcess> m_pProgram;
    QElapsedTimer m_lastClick;
    int m_nLastButton = 0;
};
