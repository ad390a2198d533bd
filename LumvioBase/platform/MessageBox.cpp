/*
 * Message boxes go through one replaceable handler held in an atomic pointer: the Qt dialog by
 * default, or a scripted one that answers from a queue. LumMessageBox carries the question to the
 * GUI thread and blocks for the answer, while LumMessageBoxLater posts it and drops the answer.
 * Both load the pointer just before asking, so a posted box goes to whichever handler is installed
 * by then.
 */
#include "platform/MessageBox.h"

#include "controls/RavlinManager.h"

#include "platform/GuiThread.h"

#include <QApplication>
#include <QAtomicPointer>
#include <QMessageBox>

namespace {

int AnswerOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Ignore:
        return IDIGNORE;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

class DialogMessageBox : public IMessageBoxHandler {
public:
    int Ask(const QString& text, const QString& caption, unsigned type) override
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return IDCANCEL; // no windows can be shown: the safe answer
        QMessageBox::StandardButtons buttons;
        // The low four bits hold a number, not flags: 0x24 gives 4 here, MB_YESNO, and 0x20 below,
        // the question icon. An unlisted number gets a lone Ok button.
        switch (type & MB_BUTTONMASK) {
        case MB_OKCANCEL:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case MB_ABORTRETRYIGNORE:
            buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
            break;
        case MB_YESNOCANCEL:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
        case MB_YESNO:
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
        case MB_RETRYCANCEL:
            buttons = QMessageBox::Retry | QMessageBox::Cancel;
            break;
        default:
            buttons = QMessageBox::Ok;
            break;
        }
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            icon = QMessageBox::Critical;
            break;
        case MB_ICONQUESTION:
            icon = QMessageBox::Question;
            break;
        case MB_ICONWARNING:
            icon = QMessageBox::Warning;
            break;
        case MB_ICONINFORMATION:
            icon = QMessageBox::Information;
            break;
        default:
            break;
        }
        // Owned by the main window while there is one, so that it stays above it.
        QMessageBox box(icon, caption, text, buttons, RavlinManager::GetMainWnd());
        return AnswerOf(static_cast<QMessageBox::StandardButton>(box.exec()));
    }
};

DialogMessageBox g_dialogHandler;
// Never null, so callers use it unchecked. It does not own the handler, which must outlive its
// installation.
QAtomicPointer<IMessageBoxHandler> g_pHandler(&g_dialogHandler);

}

int LumMessageBox(const QString& text, const QString& caption, unsigned type)
{
    int answer = IDCANCEL;
    RunOnGuiThreadAndWait([&] { answer = g_pHandler.loadAcquire()->Ask(text, caption, type); });
    return answer;
}

void LumMessageBoxLater(const QString& text, const QString& caption, unsigned type)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        g_pHandler.loadAcquire()->Ask(text, caption, type);
        return;
    }
    // The strings are copied because the caller's may be gone when the loop runs this. Queuing
    // holds even on the GUI thread, where RunOnGuiThread would show the box at once.
    QMetaObject::invokeMethod(
        application, [text, caption, type] { g_pHandler.loadAcquire()->Ask(text, caption, type); },
        Qt::QueuedConnection);
}

IMessageBoxHandler* SetMessageBoxHandler(IMessageBoxHandler* handler)
{
    IMessageBoxHandler* previous
        = g_pHandler.fetchAndStoreOrdered(handler ? handler : &g_dialogHandler);
    // Null stands for the built-in dialog here as in the argument, so the result can be passed
    // back to restore it.
    return previous == &g_dialogHandler ? nullptr : previous;
}

// Installation comes last in member order, once the mutex, lists and default answer are ready.
ScriptedMessageBox::ScriptedMessageBox(int defaultAnswer)
    : m_nDefault(defaultAnswer)
    , m_pPrevious(SetMessageBoxHandler(this))
{
}

// Nested scripts must end in reverse order, since each puts back the handler it found.
ScriptedMessageBox::~ScriptedMessageBox()
{
    SetMessageBoxHandler(m_pPrevious);
}

void ScriptedMessageBox::QueueAnswer(int answer)
{
    QMutexLocker guard(&m_mutex);
    m_aAnswers.append(answer);
}

QList<ScriptedMessageBox::Asked> ScriptedMessageBox::AskedBoxes() const
{
    QMutexLocker guard(&m_mutex);
    return m_aAsked;
}

// With 6 and 7 queued and a default of 1, three calls return 6, 7 and 1.
int ScriptedMessageBox::Ask(const QString& text, const QString& caption, unsigned type)
{
    QMutexLocker guard(&m_mutex);
    m_aAsked.append({ text, caption, type });
    return m_aAnswers.isEmpty() ? m_nDefault : m_aAnswers.takeFirst();
}
