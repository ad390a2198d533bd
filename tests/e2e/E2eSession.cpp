/*
 * Drives a real program from outside and watches it through a log. StartDisplay must succeed
 * before StartProgram, because the display name it stores goes into the program's environment and
 * into the xdotool and screenshot calls. The program writes its visible state to the layout log,
 * and Layout::Read turns that into entries the lookups search. Input steps mostly poll fresh
 * layouts through WaitForLayout until a target shows, then send keys or clicks with xdotool.
 * Clicks share a timer and last button, which keep single clicks apart. The session's folders,
 * logs and processes last as long as the session object.
 */
#include "E2eSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>

namespace {

// The pause between two polls in WaitFor, and also the slice WaitForExit gives each
// waitForFinished call.
constexpr int PollMs = 100;
// Longer than the double-click time of the program's toolkit (400 ms by default).
constexpr int DoubleClickMs = 600;
constexpr char MainFrameClass[] = "CMainFrame";

// Gives an empty string when the file cannot be opened. Pollers rely on that: a log or display
// file that does not exist yet reads as "nothing there" and is tried again.
QString ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Fields from the rectangle on: x y w h, then the state and text where the kind has them.
void ReadRect(LayoutEntry& entry, const QStringList& fields, int at)
{
    // A line cut short leaves the rectangle null instead of indexing past the list. A control line
    // has its rectangle at 3, so it needs at least 7 fields.
    if (fields.size() < at + 4)
        return;
    entry.m_rect = QRect(
        fields[at].toInt(), fields[at + 1].toInt(), fields[at + 2].toInt(), fields[at + 3].toInt());
}

} // namespace

// Parses the whole log each time into an independent snapshot. A line's first field decides where
// its other fields go; missing fields become empty strings, since value() and mid() tolerate an
// index past the end.
Layout Layout::Read(const QString& path)
{
    Layout layout;
    // Carries the id of the latest "window" line down to the entries after it, so the order of
    // lines in the log matters. Entries before the first window keep an empty m_sWindow.
    QString window;
    const QStringList lines = ReadFile(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char('\t'));
        LayoutEntry entry;
        entry.m_sKind = f.value(0);
        if (entry.m_sKind == QLatin1String("window") || entry.m_sKind == QLatin1String("control")) {
            if (entry.m_sKind == QLatin1String("window"))
                window = f.value(1);
            entry.m_sName = f.value(1);
            entry.m_sClass = f.value(2);
            ReadRect(entry, f, 3);
            entry.m_sState = f.value(7);
            // The text is the last field and may itself contain tabs, which the split took apart:
            // "a<tab>b" arrives as fields 8 and 9 and is joined again here.
            entry.m_sText = f.mid(8).join(QLatin1Char('\t'));
        } else if (entry.m_sKind == QLatin1String("list")) {
            entry.m_sName = f.value(1);
            ReadRect(entry, f, 2);
        } else if (entry.m_sKind == QLatin1String("row") || entry.m_sKind == QLatin1String("tab")
            || entry.m_sKind == QLatin1String("menuitem")) {
            entry.m_sName = f.value(1);
            entry.m_sClass = f.value(2); // the index (a menu entry's command id)
            ReadRect(entry, f, 3);
            entry.m_sState = f.value(7);
            entry.m_sText = f.mid(8).join(QLatin1Char('\t'));
        } else if (entry.m_sKind == QLatin1String("page")) {
            ReadRect(entry, f, 1);
            entry.m_sName = f.value(5);
            entry.m_sText = f.value(6);
        } else if (entry.m_sKind == QLatin1String("pagetext")) {
            entry.m_sText = f.mid(1).join(QLatin1Char('\t'));
        } else {
            // Links and fields land here, as does any kind not named above: name at 1, rectangle
            // at 2 to 5, text from 6 on.
            entry.m_sName = f.value(1);
            ReadRect(entry, f, 2);
            entry.m_sText = f.mid(6).join(QLatin1Char('\t'));
        }
        entry.m_sWindow = window;
        layout.m_aEntries.append(entry);
    }
    return layout;
}

QList<LayoutEntry> Layout::Entries(const QString& kind) const
{
    QList<LayoutEntry> found;
    for (const LayoutEntry& entry : m_aEntries)
        if (entry.m_sKind == kind)
            found.append(entry);
    return found;
}

// Returns copies, so the result may outlive this Layout, unlike the pointers the single lookups
// return.
QList<LayoutEntry> Layout::OtherWindows() const
{
    QList<LayoutEntry> found;
    for (const LayoutEntry& entry : Windows())
        if (entry.m_sClass != QLatin1String(MainFrameClass))
            found.append(entry);
    return found;
}

// An entry with a null rectangle and empty strings means "not found", so test it before clicking
// its centre.
LayoutEntry Layout::SearchInsideField() const
{
    LayoutEntry found;
    // The phrase in the page text tells whether the right tab is showing; a "query" field alone
    // does not, since another form can have one of that name.
    if (!PageText().contains(QLatin1String("Search inside Lumvio")))
        return found;
    for (const LayoutEntry& field : Entries(QStringLiteral("field")))
        if (field.m_sName == QLatin1String("query"))
            found = field;
    return found;
}

// The pointer refers into m_aEntries and is valid only while this Layout lives, as with the other
// lookups that return a pointer. Keep the Layout in a named variable while using it.
const LayoutEntry* Layout::MainWindow() const
{
    for (const LayoutEntry& entry : m_aEntries)
        if (entry.m_sKind == QLatin1String("window")
            && entry.m_sClass == QLatin1String(MainFrameClass))
            return &entry;
    return nullptr;
}

// The title matches as a substring but the class must be equal. The first match in log order wins,
// and the main frame is searched too, so a short text can hit it before a dialog.
const LayoutEntry* Layout::WindowTitled(const QString& title) const
{
    for (const LayoutEntry& entry : m_aEntries)
        if (entry.m_sKind == QLatin1String("window")
            && (entry.m_sText.contains(title) || entry.m_sClass == title))
            return &entry;
    return nullptr;
}

const LayoutEntry* Layout::Control(int id) const
{
    // The loop runs to the end on purpose: each later match replaces the earlier one, so the last
    // listed control wins.
    const LayoutEntry* found = nullptr;
    for (const LayoutEntry& entry : m_aEntries)
        if (entry.m_sKind == QLatin1String("control") && entry.m_sName == QString::number(id))
            found = &entry;
    return found;
}

// Drops the "&" that marks a keyboard mnemonic before comparing, so a control logged as "&Open" is
// found by "Open". Pass the text without "&"; as in Control, the last match wins.
const LayoutEntry* Layout::ControlNamed(const QString& text) const
{
    const LayoutEntry* found = nullptr;
    for (const LayoutEntry& entry : m_aEntries)
        if (entry.m_sKind == QLatin1String("control")
            && QString(entry.m_sText).remove(QLatin1Char('&')) == text)
            found = &entry;
    return found;
}

// A part of the address is enough, and the first link containing it is taken. Choose a part that
// no earlier link shares.
const LayoutEntry* Layout::Link(const QString& href) const
{
    for (const LayoutEntry& entry : m_aEntries)
        if (entry.m_sKind == QLatin1String("link") && entry.m_sName.contains(href))
            return &entry;
    return nullptr;
}

// An empty list name selects the rows of all lists, which is how RowsWith searches everywhere.
QList<LayoutEntry> Layout::Rows(const QString& list) const
{
    QList<LayoutEntry> found;
    for (const LayoutEntry& entry : m_aEntries)
        if (entry.m_sKind == QLatin1String("row") && (list.isEmpty() || entry.m_sName == list))
            found.append(entry);
    return found;
}

QList<LayoutEntry> Layout::RowsWith(const QString& text) const
{
    QList<LayoutEntry> found;
    for (const LayoutEntry& entry : Rows())
        if (entry.m_sText.contains(text))
            found.append(entry);
    return found;
}

QString Layout::PageText() const
{
    QString text;
    for (const LayoutEntry& entry : Entries(QStringLiteral("pagetext")))
        text += entry.m_sText + QLatin1Char('\n');
    return text;
}

E2eSession::E2eSession()
{
    m_sRoot = m_dir.path();
    m_sLayoutLog = m_sRoot + QStringLiteral("/layout.log");
    for (const char* folder : { "data", "home", "config", "share", "cache", "runtime" })
        QDir().mkpath(m_sRoot + QLatin1Char('/') + QLatin1String(folder));
    // The XDG base directory specification demands that the runtime directory be accessible to its
    // owner alone, mode 0700.
    QFile::setPermissions(m_sRoot + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Ends the program before its X server, so it can shut down with its display still there. Both are
// stopped before the members go, and m_dir, declared first, is destroyed last and removes the
// folder only then.
E2eSession::~E2eSession()
{
    if (IsRunning()) {
        m_pProgram->terminate();
        if (!m_pProgram->waitForFinished(10000))
            KillProgram();
    }
    if (m_pXvfb) {
        m_pXvfb->terminate();
        if (!m_pXvfb->waitForFinished(5000))
            m_pXvfb->kill();
        // Collects the process after a kill; when it has already finished, this returns at once.
        m_pXvfb->waitForFinished(5000);
    }
}

bool E2eSession::StartDisplay()
{
    // Xvfb picks a free display number and writes it to the descriptor it is given.
    const QString numberFile = m_sRoot + QStringLiteral("/display");
    m_pXvfb = std::make_unique<QProcess>();
    m_pXvfb->setStandardOutputFile(m_sRoot + QStringLiteral("/xvfb.log"));
    m_pXvfb->setStandardErrorFile(m_sRoot + QStringLiteral("/xvfb.log"), QIODevice::Append);
    // The shell opens descriptor 3 on the file given as $1 (the second "sh" fills $0), so the path
    // needs no quoting inside the script. With exec, Xvfb replaces the shell, and terminate()
    // later reaches Xvfb itself.
    m_pXvfb->start(QStringLiteral("sh"),
        { QStringLiteral("-c"),
            QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>\"$1\""),
            QStringLiteral("sh"), numberFile });
    if (!m_pXvfb->waitForStarted(10000)) {
        m_sError = QStringLiteral("Xvfb did not start");
        return false;
    }
    // Waits for the newline, not just for some text, so a half-written number is never taken: "1"
    // could be the start of "12".
    if (!WaitFor([&] { return ReadFile(numberFile).contains(QLatin1Char('\n')); }, 20000)) {
        m_sError = QStringLiteral("Xvfb named no display: ") + ReadFile(m_sRoot + "/xvfb.log");
        return false;
    }
    m_sDisplay = QLatin1Char(':') + ReadFile(numberFile).trimmed();
    return true;
}

QProcessEnvironment E2eSession::ProgramEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these left in place, a Qt program could pick another platform or the desktop's Wayland
    // session instead of the X display set below.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), m_sDisplay);
    env.insert(QStringLiteral("LUMVIO_HOME"), DataFolder());
    env.insert(QStringLiteral("HOME"), m_sRoot + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_sRoot + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_sRoot + QStringLiteral("/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_sRoot + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_sRoot + QStringLiteral("/runtime"));
    // A zone with daylight saving and an offset, so local dates are really local.
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    env.insert(QStringLiteral("LUMVIO_LAYOUT_LOG"), m_sLayoutLog);
    env.insert(QStringLiteral("LUMVIO_AUDIO_SINK"), QStringLiteral("fakesink sync=true"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

    // Leaks inside system libraries end a sanitizer build with an error; the test run
    // suppresses those as every test does.
    if (!env.contains(QStringLiteral("LSAN_OPTIONS")))
        env.insert(QStringLiteral("LSAN_OPTIONS"),
            QStringLiteral("suppressions=%1:print_suppressions=0")
                .arg(QStringLiteral(LUMVIO_LSAN_SUPPRESSIONS)));
    return env;
}

bool E2eSession::StartProgram(const QStringList& arguments)
{
    // A log left by an earlier run would otherwise satisfy the first waits with windows that no
    // longer exist.
    QFile::remove(m_sLayoutLog);
    // Replacing the QProcess destroys the earlier one, which kills its process if it still runs.
    // End a run with WaitForExit or KillProgram before starting the next.
    m_pProgram = std::make_unique<QProcess>();
    m_pProgram->setProcessEnvironment(ProgramEnvironment());
    m_pProgram->setWorkingDirectory(m_sRoot);
    // Appended, so the output of several runs in one session stays in one file, and ProgramOutput
    // returns all of it.
    m_pProgram->setStandardOutputFile(m_sRoot + QStringLiteral("/lumvio.log"), QIODevice::Append);
    m_pProgram->setStandardErrorFile(m_sRoot + QStringLiteral("/lumvio.log"), QIODevice::Append);
    m_pProgram->start(QStringLiteral(LUMVIO_E2E_PROGRAM), arguments);
    if (!m_pProgram->waitForStarted(10000)) {
        m_sError = QStringLiteral("the program did not start: ") + m_pProgram->errorString();
        return false;
    }
    return true;
}

bool E2eSession::IsRunning() const
{
    return m_pProgram && m_pProgram->state() != QProcess::NotRunning;
}

int E2eSession::WaitForExit(int milliseconds)
{
    if (!m_pProgram)
        return -1;
    // waitForFinished also returns false for a process that has already ended, so the state is
    // checked as well; otherwise an early exit would look like a timeout.
    if (!WaitFor([&] { return m_pProgram->waitForFinished(PollMs) || !IsRunning(); }, milliseconds))
        return -1;
    // A process ended by a signal, KillProgram's included, counts as a crash and gives -1.
    return m_pProgram->exitStatus() == QProcess::NormalExit ? m_pProgram->exitCode() : -1;
}

void E2eSession::KillProgram()
{
    // Also keeps the pid valid: processId() is 0 once the process has ended, and kill() with 0
    // would signal the test's own process group.
    if (!IsRunning())
        return;
    ::kill(static_cast<pid_t>(m_pProgram->processId()), SIGKILL);
    m_pProgram->waitForFinished(10000);
}

qint64 E2eSession::ProgramPid() const
{
    return m_pProgram ? m_pProgram->processId() : 0;
}

// Reads the log anew for each poll and hands the condition a temporary Layout. Pointers taken from
// it die with that call, so a condition must copy out what it wants to keep, as ClickControl does
// with the rectangle.
bool E2eSession::WaitForLayout(
    const std::function<bool(const Layout&)>& condition, int milliseconds)
{
    return WaitFor([&] { return condition(CurrentLayout()); }, milliseconds);
}

// Tests the condition before the deadline, so it runs at least once and once more after the last
// pause. The deadline does not interrupt a condition, so a slow one can overrun it.
bool E2eSession::WaitFor(const std::function<bool()>& condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Lets Qt handle pending events between polls, such as the notice that a child process
        // ended, on which IsRunning depends.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(PollMs);
    }
    return true;
}

bool E2eSession::Xdotool(const QStringList& arguments)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_sDisplay);
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    // False when xdotool is missing, takes longer than 20 seconds or reports an error.
    return xdotool.waitForFinished(20000) && xdotool.exitCode() == 0;
}

bool E2eSession::Focus(const LayoutEntry& window)
{
    // Without a window manager a window takes the keyboard when asked for it directly.
    return Xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window.m_sName });
}

bool E2eSession::FocusMainWindow()
{
    const Layout layout = CurrentLayout();
    const LayoutEntry* main = layout.MainWindow();
    return main && Focus(*main);
}

bool E2eSession::FocusWindow(const QString& title, int milliseconds)
{
    if (!WaitForLayout(
            [&](const Layout& l) { return l.WindowTitled(title) != nullptr; }, milliseconds))
        return false;
    // The layout that met the wait is gone, so the window is looked up again in one that stays
    // alive; it may have closed in between, hence the null test below.
    const Layout layout = CurrentLayout();
    const LayoutEntry* window = layout.WindowTitled(title);
    return window && Focus(*window);
}

bool E2eSession::WindowGone(const QString& title, int milliseconds)
{
    return WaitForLayout(
        [&](const Layout& l) { return l.WindowTitled(title) == nullptr; }, milliseconds);
}

bool E2eSession::ClickControl(int id, int milliseconds)
{
    // The control stays where it is over two of the program's layout writes: a window the
    // window manager places again just after a start is clicked where it ended up.
    QRect last;
    int steady = 0;
    if (!WaitForLayout(
            [&](const Layout& l) {
                const LayoutEntry* control = l.Control(id);
                if (!control || control->m_sState.contains(QLatin1String("disabled"))
                    || control->m_rect.isEmpty())
                    return false;
                // Counts polls with an unchanged rectangle; a move sets it back to 0. The first
                // sighting gives 0 and five equal ones after it give 5, so the control holds still
                // for about half a second at 100 ms a poll.
                steady = control->m_rect == last ? steady + 1 : 0;
                last = control->m_rect;
                return steady >= 5;
            },
            milliseconds))
        return false;
    return Click(last.center());
}

bool E2eSession::TypeInto(int id, const QString& text)
{
    // The click gives the field the keyboard and ctrl+a selects the old text, so typing replaces
    // it. Success means the log shows exactly the new text, not merely that the keys were sent.
    return ClickControl(id) && Key(QStringLiteral("ctrl+a")) && Type(text)
        && WaitForLayout([&](const Layout& l) {
               const LayoutEntry* control = l.Control(id);
               return control && control->m_sText == text;
           });
}

// Each attempt waits for the link to settle, then either scrolls towards it or clicks and waits 15
// seconds for done. With 3 attempts, at most two can scroll if one is to be left for the click. A
// link that never settles ends the call at once, without further attempts.
bool E2eSession::ClickLink(const QString& href, const std::function<bool(const Layout&)>& done,
    int attempts, const QString& scrolledPage)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QRect last;
        QRect page;
        int steady = 0;
        if (!WaitForLayout(
                [&](const Layout& l) {
                    const LayoutEntry* link = l.Link(href);
                    if (!link)
                        return false;
                    if (!scrolledPage.isEmpty()) {
                        // Cleared on every poll, so a page that has vanished from the log does not
                        // linger from an earlier one.
                        page = QRect();
                        for (const LayoutEntry& shown : l.Entries(QStringLiteral("page")))
                            if (shown.m_sName.contains(scrolledPage))
                                page = shown.m_rect;
                        if (page.isEmpty())
                            return false;
                    }
                    steady = link->m_rect == last ? steady + 1 : 0;
                    last = link->m_rect;
                    return steady >= 5;
                },
                StepMs))
            return false;
        if (!scrolledPage.isEmpty() && !page.contains(last.center())) {
            // In X, button 5 is the wheel turned down and 4 up. For a page from y 100 with height
            // 800, bottom() is 899, so a link centred at 1200 scrolls down. Notches use the same
            // button, so Click spaces them by the double-click time.
            for (int notch = 0; notch < 5; ++notch)
                Click(page.center(), last.center().y() > page.bottom() ? 5 : 4);
            // The scroll moved the link, so its position must settle again before it can be
            // clicked.
            continue;
        }
        if (!Click(last.center()))
            return false;
        if (WaitForLayout(done, 15000))
            return true;
    }
    return false;
}

// Splits at spaces only, so "ctrl+a" stays one chord while "Down Down Return" becomes three key
// presses, 60 ms apart.
bool E2eSession::Key(const QString& keys)
{
    // Several keys, separated by spaces, are pressed one after the other.
    return Xdotool(
        QStringList { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60") }
        + keys.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

bool E2eSession::Type(const QString& text)
{
    return Xdotool(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text });
}

bool E2eSession::Click(const QPoint& point, int button)
{
    WaitOutDoubleClick(button);
    const bool sent = Xdotool({ QStringLiteral("mousemove"), QString::number(point.x()),
        QString::number(point.y()), QStringLiteral("click"), QString::number(button) });
    // Noted even when xdotool failed, since the click may have been delivered; the timer starts
    // after the command returns.
    Clicked(button);
    return sent;
}

bool E2eSession::DoubleClick(const QPoint& point)
{
    WaitOutDoubleClick(1);
    // 80 ms between the clicks is well inside the toolkit's default of 400 ms, so they count as
    // one double click.
    const bool sent = Xdotool(
        { QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
            QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
            QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") });
    Clicked(1);
    return sent;
}

// Waits only when the same button is used again, so a left click after a wheel notch goes out at
// once. A click 250 ms after the last is polled at about 350, 450, 550 and 650 ms and passes at
// the last, the first beyond 600.
void E2eSession::WaitOutDoubleClick(int button)
{
    // A click on a list row soon after one on the same row would open the row (a
    // subscription's download folder) instead of selecting it again.
    if (button == m_nLastButton && m_lastClick.isValid())
        WaitFor([&] { return m_lastClick.hasExpired(DoubleClickMs); }, DoubleClickMs * 2);
}

void E2eSession::Clicked(int button)
{
    m_nLastButton = button;
    m_lastClick.start();
}

void E2eSession::Screenshot(const QString& name)
{
    const QString folder = QStringLiteral(LUMVIO_E2E_SHOTS);
    QDir().mkpath(folder);
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"),
        { QStringLiteral("-q"), QStringLiteral("ximagesrc"),
            QStringLiteral("display-name=") + m_sDisplay, QStringLiteral("num-buffers=1"),
            QStringLiteral("!"), QStringLiteral("videoconvert"), QStringLiteral("!"),
            QStringLiteral("pngenc"), QStringLiteral("!"), QStringLiteral("filesink"),
            QStringLiteral("location=") + folder + QLatin1Char('/') + name
                + QStringLiteral(".png") });
    // Waits for the one captured frame to be written, because leaving the function destroys the
    // QProcess and would kill it midway.
    gst.waitForFinished(30000);
}

QString E2eSession::ProgramOutput() const
{
    return ReadFile(m_sRoot + QStringLiteral("/lumvio.log"));
}

// Takes the code from WaitForExit. Besides 0, only 1 can pass, and only with a matching sanitizer
// message in the log; -1 for a crash or timeout fails.
bool E2eSession::EndedCleanly(int code) const
{
    if (code == 0)
        return true;
    // The web engine's GL library may be unloaded before the sanitizer reports the two
    // objects it keeps, so no suppression names it: a report without a frame of our own
    // sources (built as "../../Lumvio...") is that one.
    const QString output = ProgramOutput();
    // The log gathers several runs, so the last report is taken and only the text from there on is
    // searched for own frames.
    const qsizetype report = output.lastIndexOf(QStringLiteral("ERROR: LeakSanitizer"));
    if (code == 1 && report >= 0 && !output.mid(report).contains(QStringLiteral("../../Lumvio")))
        return true;
    // The leak check's own tracer now and then crashes on the web engine's threads once the
    // program has ended ("LeakSanitizer has encountered a fatal error"): nothing of ours was
    // checked or found then, so that is no fault of the program either.
    const qsizetype fatal
        = output.lastIndexOf(QStringLiteral("LeakSanitizer has encountered a fatal error"));
    return code == 1 && fatal >= 0 && !output.mid(fatal).contains(QStringLiteral("../../Lumvio"))
        && !output.mid(fatal).contains(QStringLiteral("ERROR: AddressSanitizer"));
}

// Compares the whole text as logged, and also finds tabs scrolled out of view; check m_sState for
// "hidden" before clicking one.
const LayoutEntry* Layout::Tab(const QString& text) const
{
    for (const LayoutEntry& entry : m_aEntries)
        if (entry.m_sKind == QLatin1String("tab") && entry.m_sText == text)
            return &entry;
    return nullptr;
}

// Finds disabled entries too, so look at m_sState when the entry has to be usable.
const LayoutEntry* Layout::MenuItem(const QString& text) const
{
    for (const LayoutEntry& entry : m_aEntries)
        if (entry.m_sKind == QLatin1String("menuitem") && entry.m_sText == text)
            return &entry;
    return nullptr;
}

// Window is an id as in m_sWindow, not a title. The key may be a number as text or a caption: "12"
// matches a control id, "Open" a control logged as "&Open". The last match wins.
const LayoutEntry* Layout::ControlOf(const QString& window, const QString& key) const
{
    const LayoutEntry* found = nullptr;
    for (const LayoutEntry& entry : m_aEntries)
        if (entry.m_sKind == QLatin1String("control") && entry.m_sWindow == window
            && (entry.m_sName == key || QString(entry.m_sText).remove(QLatin1Char('&')) == key))
            found = &entry;
    return found;
}
