#include "controller/CTorrentRunTemplateDlg.h"

#include "platform/DialogUnits.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLabel* AddStatic(QWidget* parent, const QString& text, const QRect& rect)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(rect);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

CTorrentRunTemplateDlg::CTorrentRunTemplateDlg(QWidget* parent)
    : QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
            | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    const DialogUnits units(font());
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Torrent Client Run Template"));
    setModal(true);
    setFixedSize(units.X(289), units.Y(123));

    // Created in the template's tab order.
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDOK));
    ok->setGeometry(units.Rect(232, 102, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CTorrentRunTemplateDlg::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    cancel->setGeometry(units.Rect(177, 102, 50, 14));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    AddStatic(this, QStringLiteral("Run Template :"), units.Rect(15, 51, 50, 8));
    m_pRunTemplate = new QLineEdit(this);
    m_pRunTemplate->setObjectName(QString::number(IDC_RUN_TEMPLATE));
    m_pRunTemplate->setGeometry(units.Rect(20, 64, 254, 13));
    AddStatic(this,
        QStringLiteral("( %f : torrent full file path/url , %n torrent file name, %t torrentted "
                       "file name )"),
        units.Rect(21, 81, 254, 8));
    QLabel* intro = AddStatic(this,
        QStringLiteral("In order to direct torrent files to installed torrent client on your "
                       "computer, Lumvio has to know how to call that client. Define that call "
                       "below."),
        units.Rect(14, 17, 261, 20));
    intro->setWordWrap(true);
}

int CTorrentRunTemplateDlg::AskForRunTemplate(QString* runTemplate)
{
    int answer = IDCANCEL;
    RunOnGuiThreadAndWait([&] {
        // Without a widget application no window can be shown: the caller asks again.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        CTorrentRunTemplateDlg dialog;
        answer = dialog.DoModal();
        if (answer == IDOK && runTemplate)
            *runTemplate = dialog.m_sRunTemplate;
    });
    return answer;
}

int CTorrentRunTemplateDlg::DoModal()
{
    DoDataExchange(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CTorrentRunTemplateDlg::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate)
        m_sRunTemplate = m_pRunTemplate->text();
    else
        m_pRunTemplate->setText(m_sRunTemplate);
}

void CTorrentRunTemplateDlg::accept()
{
    DoDataExchange(true);
    QDialog::accept();
}
