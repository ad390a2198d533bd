#pragma once

#include "LumvioBaseExport.h"

#include <QList>
#include <QMutex>
#include <QString>

// Button sets, icons and answers of a message box, with the values that stored
// settings and callers compare against.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_BUTTONMASK = 0xF,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Whoever answers message boxes: the real dialog, or a script in tests.
class LUMVIOBASE_EXPORT IMessageBoxHandler {
public:
    virtual ~IMessageBoxHandler() = default;
    // Called on the GUI thread.
    virtual int Ask(const QString& text, const QString& caption, unsigned type) = 0;
};

// Shows a message box from any thread; a box asked for off the GUI thread is shown on
// it and the caller waits for the answer.
LUMVIOBASE_EXPORT int LumMessageBox(
    const QString& text, const QString& caption = QStringLiteral("Lumvio"), unsigned type = MB_OK);

// Shows a message box that needs no answer without holding the caller: the box is
// posted to the GUI thread and the call returns at once.
LUMVIOBASE_EXPORT void LumMessageBoxLater(
    const QString& text, const QString& caption = QStringLiteral("Lumvio"), unsigned type = MB_OK);

// Replaces the handler (null restores the real dialog); returns the previous one.
LUMVIOBASE_EXPORT IMessageBoxHandler* SetMessageBoxHandler(IMessageBoxHandler* handler);

// The test answerer: gives the queued answers in order (then the default answer) and
// records every box it was asked to show.
class LUMVIOBASE_EXPORT ScriptedMessageBox : public IMessageBoxHandler {
public:
    struct Asked {
        QString text;
        QString caption;
        unsigned type;
    };

    explicit ScriptedMessageBox(int defaultAnswer = IDOK);
    ~ScriptedMessageBox() override; // restores the previous handler

    void QueueAnswer(int answer);
    QList<Asked> AskedBoxes() const;
    int Ask(const QString& text, const QString& caption, unsigned type) override;

private:
    mutable QMutex m_mutex;
    QList<int> m_aAnswers;
    QList<Asked> m_aAsked;
    int m_nDefault;
    IMessageBoxHandler* m_pPrevious;
};
