/*
 * Lays out fixed-size dialogs from positions given in units of a font's average letter width and
 * its height. The constructor measures the font, and the other methods convert with those two base
 * values and name each dialog and button by its decimal id.
 */
#include "platform/DialogUnits.h"

#include "platform/MessageBox.h"

#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

Qt::WindowFlags DialogUnits::FixedDialogFrame()
{
    return Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
}

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average width of 52 letters, rounded to the nearest pixel: a width of 390 gives 15, then
    // 16 / 2 = 8 for an average of 7.5.
    m_nBaseX = (width / 26 + 1) / 2;
    m_nBaseY = metrics.height();
}

void DialogUnits::SetUpDialog(
    QDialog* dialog, int resourceId, const QString& caption, int cx, int cy) const
{
    dialog->setObjectName(QString::number(resourceId));
    dialog->setWindowTitle(caption);
    dialog->setModal(true);
    dialog->setFixedSize(X(cx), Y(cy));
}

QLabel* DialogUnits::AddStatic(QWidget* parent, const QString& text, const QRect& units) const
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(Rect(units));
    return label;
}

QPushButton* DialogUnits::AddButton(
    QDialog* dialog, int id, const QString& text, const QRect& units) const
{
    auto* button = new QPushButton(text, dialog);
    button->setObjectName(QString::number(id));
    button->setGeometry(Rect(units));
    // IDOK accepts the dialog and answers Enter; every other id rejects it, so a button with
    // another meaning needs its own handling.
    if (id == IDOK) {
        button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
    } else {
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::reject);
    }
    return button;
}
