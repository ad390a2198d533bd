/*
 * Asks which of the offered feeds to add. The launcher fills m_aOfferedItems and calls DoModal,
 * which builds one row per item and notes the pair in m_mRowItems. While the dialog runs, row
 * actions arrive as thread messages and switch the Add button on or off. On Add, accept turns the
 * checked rows back into items through that map and, for a single offer, stores the automatic-add
 * answer.
 */
#include "dialogs/CPodcastSubscribtionDlg.h"

#include "controls/FocusableTreeListCtrl.h"
#include "controls/RowItem.h"
#include "controls/TreeListCtrlConstants.h"
#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "items/ChannelItem.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"
#include "platform/ThreadMessage.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// List style: check descendants, no header shade, text margin, edge.
constexpr quint32 OfferListStyle = 0x24c0;
constexpr int OfferRowHeight = 19;
constexpr unsigned OfferImagesBitmap = 5003;
constexpr int OfferImageWidth = 16;
constexpr int TitleColumnWidth = 250;
constexpr int AddressColumnWidth = 250;

} // namespace

CPodcastSubscribtionDlg::CPodcastSubscribtionDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("Select Podcasts to Add"), 340, 170);
    // This static only reserves the place of the list. CreateFromStatic below is given the same
    // IDC_PODCAST_LIST, so name and number must stay in step.
    auto* placeholder = units.AddStatic(this, QString(), { 7, 7, 326, 130 });
    placeholder->setObjectName(QString::number(IDC_PODCAST_LIST));
    m_ctrlAutoSubscribeCheck = new QCheckBox(QStringLiteral("Automatically add &next time"), this);
    m_ctrlAutoSubscribeCheck->setObjectName(QString::number(IDC_AUTO_SUBSCRIBE));
    m_ctrlAutoSubscribeCheck->setGeometry(units.Rect(7, 151, 160, 10));
    m_ctrlOKButton = units.AddButton(this, IDOK, QStringLiteral("&Add"), { 229, 149, 50, 14 });
    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 283, 149, 50, 14 });

    m_ctrlPodcastList = new FocusableTreeListCtrl();
    // Row actions have to reach this dialog, since event() relies on them to refresh the Add
    // button.
    m_ctrlPodcastList->m_bNotifyParent = 1;
    // Rows stay in the order of the offer.
    m_ctrlPodcastList->m_dwStyle |= OfferListStyle | TLS_UNSORTED;
    m_ctrlPodcastList->SetRowHeight(OfferRowHeight);
    m_ctrlPodcastList->SetListImage(OfferImagesBitmap, OfferImageWidth, 1);
    m_ctrlPodcastList->InsertHeaderColumn(
        0, TitleColumnWidth, QStringLiteral("Title"), TLCF_CHECKBOX, 0, 0, 0);
    m_ctrlPodcastList->InsertHeaderColumn(
        1, AddressColumnWidth, QStringLiteral("Feed Address"), TLCF_LEFT, 0, 0, 0);
    m_ctrlPodcastList->CreateFromStatic(IDC_PODCAST_LIST, this);
}

// Fills the rows before exec, so m_aOfferedItems must be complete by this call. Use this rather
// than exec directly, which would show an empty list.
int CPodcastSubscribtionDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CPodcastSubscribtionDlg::OnInitDialog()
{
    // Rows and map are emptied together: the map's keys are row pointers and must not outlive the
    // rows. This also lets the same dialog run again with another offer.
    m_ctrlPodcastList->DeleteAllRows();
    m_mRowItems.clear();
    for (ChannelItem* item : std::as_const(m_aOfferedItems)) {
        const QString address = item->GetChannelFeedAddress();
        RowItem* row = m_ctrlPodcastList->CreateRow();
        row->SetTextColumn(0, item->GetFocusableTitle(), -1, address.isEmpty() ? 0 : 1, 0);
        row->SetTextColumn(1, address, -1, 0, 0);
        m_ctrlPodcastList->InsertRow(row, nullptr, 0);
        // Without a feed address there is nothing to subscribe to, so the row is listed but its
        // box is locked.
        if (address.isEmpty())
            row->EnableCheckBox(0, 0, 0);
        m_mRowItems.insert(row, item);
    }
    // The check starts from the stored answer; it applies only to a single offer.
    m_bAutoSubscribe = Preferences::GetCurrentPreferencesBoolValue(Setting::AutoSubscribe);
    m_ctrlAutoSubscribeCheck->setChecked(m_bAutoSubscribe != 0);
    // With two or more offers the box still shows the stored answer but is locked, and accept()
    // takes the locked state as the sign to leave the preference alone.
    m_ctrlAutoSubscribeCheck->setEnabled(m_aOfferedItems.size() <= 1);
    UpdateAddButton();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Adding the screen's own origin keeps this right when the primary screen does not start
        // at 0. For a 1920 wide screen at 0 and a 520 wide dialog, x is (1920 - 520) / 2 = 700.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    m_ctrlPodcastList->setFocus();
}

void CPodcastSubscribtionDlg::UpdateAddButton()
{
    QList<RowItem*> checked;
    m_ctrlPodcastList->GetCheckedRows(&checked);
    m_ctrlOKButton->setEnabled(!checked.isEmpty());
}

bool CPodcastSubscribtionDlg::event(QEvent* e)
{
    // The type is tested first because the static_cast below is valid only for a
    // ThreadMessageEvent. Such messages end here whatever their number; other events go on to
    // QDialog.
    if (e->type() != ThreadMessageEvent::EventType())
        return QDialog::event(e);
    auto* message = static_cast<ThreadMessageEvent*>(e);
    if (message->message() == WM_TREELIST_ROWACTION)
        UpdateAddButton();
    return true;
}

// Reads the checked rows afresh instead of trusting the button state. With nothing chosen it
// returns without closing, so an accepted dialog has at least one item in m_aChosenItems.
void CPodcastSubscribtionDlg::accept()
{
    QList<RowItem*> checked;
    m_ctrlPodcastList->GetCheckedRows(&checked);
    m_aChosenItems.clear();
    for (RowItem* row : std::as_const(checked)) {
        if (ChannelItem* item = m_mRowItems.value(row))
            m_aChosenItems.append(item);
    }
    if (m_aChosenItems.isEmpty())
        return;
    if (m_ctrlAutoSubscribeCheck->isEnabled()) {
        m_bAutoSubscribe = m_ctrlAutoSubscribeCheck->isChecked() ? 1 : 0;
        Preferences::SetCurrentPreferencesBoolValue(Setting::AutoSubscribe, m_bAutoSubscribe);
        if (Preferences* current = Preferences::GetCurrentPreferences())
            current->SavePreferences();
    }
    QDialog::accept();
}
