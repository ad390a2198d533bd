/*
 * Shows the stored sweeper rules as check boxes, lists and a size box, and writes them back on OK.
 * OnInitDialog decodes the criteria bits and the signed size limit into members and list
 * positions, then UpdateData copies the members to the controls. OnOK goes the other way:
 * UpdateData reads and checks the controls, and only if it succeeds are both settings encoded
 * again and stored. The list choices have no members of their own, so they are read from the lists
 * directly, by index.
 */
#include "posts/CSweeperSettingsDlg.h"

#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"
#include "posts/CPostSweeperDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cstdlib>

namespace {

// The rating bits by the rating list's index: "5 Stars" first.
constexpr int RatingBits[] = {
    CPostSweeperDlg::SWEEP_KEEP_RATED_5,
    CPostSweeperDlg::SWEEP_KEEP_RATED_4,
    CPostSweeperDlg::SWEEP_KEEP_RATED_3,
    CPostSweeperDlg::SWEEP_KEEP_RATED_2,
    CPostSweeperDlg::SWEEP_KEEP_RATED_1,
};
constexpr int RatingCount = int(sizeof(RatingBits) / sizeof(RatingBits[0]));
// "3 Stars", the entry shown when no rating bit is stored.
constexpr int DefaultRatingIndex = 2;
// The bits the sweeper dialog itself edits.
constexpr int SweeperOwnBits = CPostSweeperDlg::SWEEP_TIME_RANGE | CPostSweeperDlg::SWEEP_READ_ONLY;
// Either bit means the downloaded files are handled without a question.
constexpr int FileBits = CPostSweeperDlg::SWEEP_DELETE_FILES | CPostSweeperDlg::SWEEP_KEEP_FILES;

// The remembered answer of the deletion confirmation for downloaded files.
enum : int { CONFIRMED_DELETE = 1, CONFIRMED_KEEP = 2 };

int IntSetting(int setting)
{
    return Preferences::GetCurrentPreferencesIntValue(setting);
}

// The control's id becomes its object name in decimal, and the rectangle is given in dialog units.
QCheckBox* AddCheck(
    QWidget* parent, const DialogUnits& units, int id, const QString& text, const QRect& rect)
{
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(QString::number(id));
    check->setGeometry(units.Rect(rect));
    return check;
}

// A drop-down list; a sorted one holds its entries in sorted order whatever order they
// come in.
QComboBox* AddList(QWidget* parent, const DialogUnits& units, int id, const QStringList& entries,
    bool sorted, const QRect& rect)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::number(id));
    list->setGeometry(units.Rect(rect));
    QStringList items = entries;
    if (sorted)
        items.sort(Qt::CaseInsensitive);
    list->addItems(items);
    return list;
}

} // namespace

// Lays out the controls only; their state comes from OnInitDialog, which DoModal calls before each
// showing.
CSweeperSettingsDlg::CSweeperSettingsDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("More Sweeper Settings"), 350, 180);

    auto* group = new QGroupBox(QStringLiteral("Tune Sweeper"), this);
    group->setGeometry(units.Rect(7, 7, 336, 145));
    QLabel* intro = units.AddStatic(this,
        QStringLiteral("Lumvio provides many switches to let you tune your post sweeping action "
                       "based on your needs. Use following settings to tweak the sweeper setting."),
        { 15, 19, 320, 18 });
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_pKeepRated = AddCheck(this, units, IDC_KEEP_RATED,
        QStringLiteral("Do not delete episodes rated higher than or equal to"),
        { 15, 43, 196, 10 });
    // Left empty here, as OnInitDialog clears and refills it each time it runs.
    m_pRating = AddList(this, units, IDC_RATING, {}, false, { 213, 41, 60, 13 });
    m_pKeepEnclosures = AddCheck(this, units, IDC_KEEP_ENCLOSURES,
        QStringLiteral("Do not delete posts with podcast episode"), { 15, 59, 250, 10 });
    m_pKeepDownloaded = AddCheck(this, units, IDC_KEEP_DOWNLOADED,
        QStringLiteral("Do not delete posts with downloaded podcast episode"), { 15, 75, 250, 10 });

    m_pSizeRule = AddCheck(this, units, IDC_SIZE_RULE,
        QStringLiteral("Do not delete episode if its size is"), { 15, 92, 135, 10 });
    // Unsorted: the entries already stand in the order of COMPARE_HIGHER and COMPARE_LESS.
    m_pSizeComparison = AddList(this, units, IDC_SIZE_COMPARISON,
        { QStringLiteral("higher than"), QStringLiteral("less than") }, false, { 152, 90, 60, 13 });
    m_pSizeEdit = new QLineEdit(this);
    m_pSizeEdit->setObjectName(QString::number(IDC_SIZE));
    m_pSizeEdit->setGeometry(units.Rect(216, 90, 50, 13));
    m_pSizeEdit->setAlignment(Qt::AlignCenter);
    // The largest kilobyte number, 2147483647, has ten digits. Ten digits can still spell a larger
    // number, so UpdateData checks the value as well.
    m_pSizeEdit->setMaxLength(int(QString::number(MaxSizeKBs).size()));
    // Digits only, so no minus sign can be typed: the direction of the rule comes from the
    // comparison list. An empty box is let through here and refused on OK.
    m_pSizeEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pSizeEdit));
    // Sorting puts "KBs" at 0 and "MBs" at 1, which is what UNIT_KBS and UNIT_MBS rely on. A
    // changed text or sort flag would swap the units.
    m_pSizeUnit = AddList(this, units, IDC_SIZE_UNIT,
        { QStringLiteral("MBs"), QStringLiteral("KBs") }, true, { 270, 90, 45, 13 });

    m_pAutoFiles = AddCheck(this, units, IDC_AUTO_FILES,
        QStringLiteral("Do not ask for confirmation before deleting downloaded files, instead"),
        { 15, 110, 253, 10 });
    // Sorted, "delete them" comes before "do not delete them", matching FILES_DELETE and
    // FILES_KEEP.
    m_pFileHandling = AddList(this, units, IDC_FILE_HANDLING,
        { QStringLiteral("delete them"), QStringLiteral("do not delete them") }, true,
        { 270, 108, 70, 13 });
    m_pNoTrash = AddCheck(this, units, IDC_NO_TRASH,
        QStringLiteral("Do not throw deleted posts into the Trashbin"), { 15, 128, 250, 10 });

    // Qt emits clicked for the user's action but not for setChecked, so OnInitDialog has to call
    // OnDependencyChanged itself.
    for (QCheckBox* check : { m_pKeepRated, m_pSizeRule, m_pAutoFiles })
        connect(check, &QCheckBox::clicked, this, [this] { OnDependencyChanged(); });

    units.AddButton(this, IDOK, QStringLiteral("OK"), { 239, 159, 50, 14 });
    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 293, 159, 50, 14 });
}

int CSweeperSettingsDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CSweeperSettingsDlg::OnInitDialog()
{
    m_pRating->clear();
    m_pRating->addItems({ QStringLiteral("5 Stars"), QStringLiteral("4 Stars"),
        QStringLiteral("3 Stars"), QStringLiteral("2 Stars"), QStringLiteral("1 Star") });
    m_pRating->setCurrentIndex(DefaultRatingIndex);

    const int params = IntSetting(Setting::SweeperParams);
    m_bKeepEnclosures = (params & CPostSweeperDlg::SWEEP_KEEP_ENCLOSURES) ? 1 : 0;
    m_bKeepDownloaded = (params & CPostSweeperDlg::SWEEP_KEEP_DOWNLOADED) ? 1 : 0;
    m_bKeepRated = 0;
    // The highest rating wins when several bits are set. With the bits for 5 and 3 stars stored,
    // the list shows "5 Stars", and OK then stores that bit alone.
    for (int i = 0; i < RatingCount; ++i) {
        if (params & RatingBits[i]) {
            m_bKeepRated = 1;
            m_pRating->setCurrentIndex(i);
            break;
        }
    }
    m_bNoTrash = (params & CPostSweeperDlg::SWEEP_NO_TRASH) ? 1 : 0;

    // The answer remembered by the deletion confirmation decides over the bits.
    const int confirmed = IntSetting(Setting::AutoConfirmedDeleteFiles);
    int fileHandling = FILES_DELETE;
    // A positive answer overrides the bits even when it is neither of the two known values; the
    // check box is then off and the list shows "delete them". Zero or less leaves the choice to
    // the bits.
    if (confirmed > 0) {
        m_bAutoFiles = confirmed == CONFIRMED_DELETE || confirmed == CONFIRMED_KEEP ? 1 : 0;
        fileHandling = confirmed == CONFIRMED_KEEP ? FILES_KEEP : FILES_DELETE;
    } else {
        m_bAutoFiles = (params & FileBits) ? 1 : 0;
        // If both file bits are set, deleting wins.
        const bool keepOnly = (params & CPostSweeperDlg::SWEEP_KEEP_FILES)
            && !(params & CPostSweeperDlg::SWEEP_DELETE_FILES);
        fileHandling = keepOnly ? FILES_KEEP : FILES_DELETE;
    }
    m_pFileHandling->setCurrentIndex(fileHandling);

    // One number holds the whole rule: 0 is no rule, a positive value means "higher than" and a
    // negative one "less than", with the size in kilobytes.
    const int size = IntSetting(Setting::SweeperFileSizeLimit);
    if (size == 0) {
        m_bSizeRule = 0;
        m_pSizeComparison->setCurrentIndex(COMPARE_HIGHER);
        m_nSize = ProposedSizeMBs;
        m_pSizeUnit->setCurrentIndex(UNIT_MBS);
    } else {
        m_bSizeRule = 1;
        m_pSizeComparison->setCurrentIndex(size < 0 ? COMPARE_LESS : COMPARE_HIGHER);
        // In 64 bits: the most negative value has no positive in 32.
        const qint64 magnitude = std::llabs(qint64(size));
        // Whole megabytes are shown as such: -5120 reads as "less than" 5 MBs, while 1500 stays
        // 1500 KBs.
        const bool wholeMBs = magnitude % 1024 == 0;
        m_nSize = int(std::min<qint64>(wholeMBs ? magnitude / 1024 : magnitude, MaxSizeKBs));
        m_pSizeUnit->setCurrentIndex(wholeMBs ? UNIT_MBS : UNIT_KBS);
    }

    // The check boxes must be set first, because OnDependencyChanged reads them and not the
    // members.
    UpdateData(false);
    OnDependencyChanged();
    // This only greys the box out. Its check mark stays and is read on OK like the others, so the
    // stored bit survives.
    if (!Preferences::GetCurrentPreferencesBoolValue(Setting::TrashBinActivity))
        m_pNoTrash->setEnabled(false);
}

// On saving, the check boxes reach the members before the size is examined. A refusal therefore
// leaves members changed but no setting written, and the next OK reads everything afresh.
bool CSweeperSettingsDlg::UpdateData(bool save)
{
    if (!save) {
        m_pKeepEnclosures->setChecked(m_bKeepEnclosures != 0);
        m_pKeepDownloaded->setChecked(m_bKeepDownloaded != 0);
        m_pKeepRated->setChecked(m_bKeepRated != 0);
        m_pNoTrash->setChecked(m_bNoTrash != 0);
        m_pSizeRule->setChecked(m_bSizeRule != 0);
        m_pSizeEdit->setText(QString::number(m_nSize));
        m_pAutoFiles->setChecked(m_bAutoFiles != 0);
        return true;
    }
    m_bKeepEnclosures = m_pKeepEnclosures->isChecked() ? 1 : 0;
    m_bKeepDownloaded = m_pKeepDownloaded->isChecked() ? 1 : 0;
    m_bKeepRated = m_pKeepRated->isChecked() ? 1 : 0;
    m_bNoTrash = m_pNoTrash->isChecked() ? 1 : 0;
    m_bSizeRule = m_pSizeRule->isChecked() ? 1 : 0;
    m_bAutoFiles = m_pAutoFiles->isChecked() ? 1 : 0;
    // With the rule off the size box is not examined, so a bad number in a greyed-out box cannot
    // block OK.
    if (!m_bSizeRule)
        return true;
    // The stored rule is kilobytes in 32 bits: the number must fit in the chosen unit.
    const int limit = m_pSizeUnit->currentIndex() == UNIT_MBS ? MaxSizeMBs : MaxSizeKBs;
    bool parsed = false;
    const qlonglong size = m_pSizeEdit->text().trimmed().toLongLong(&parsed);
    // In megabytes the limit is 2147483647 / 1024 = 2097151. That many MBs make 2147482624 KBs,
    // which fits in 32 bits; one more would make 2147483648, which does not. Parsing in 64 bits
    // lets every ten-digit entry be compared without overflow, and an empty box fails to parse.
    if (!parsed || size < 0 || size > limit) {
        LumMessageBox(QStringLiteral("Please enter an integer between 0 and %1.").arg(limit),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        m_pSizeEdit->setFocus();
        m_pSizeEdit->selectAll();
        return false;
    }
    m_nSize = int(size);
    return true;
}

// Switches availability only: a list or box that is greyed out keeps its choice, so ticking the
// check box again brings it back.
void CSweeperSettingsDlg::OnDependencyChanged()
{
    const bool sizeRule = m_pSizeRule->isChecked();
    m_pSizeComparison->setEnabled(sizeRule);
    m_pSizeEdit->setEnabled(sizeRule);
    m_pSizeUnit->setEnabled(sizeRule);
    m_pFileHandling->setEnabled(m_pAutoFiles->isChecked());
    m_pRating->setEnabled(m_pKeepRated->isChecked());
}

void CSweeperSettingsDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    // Everything but the sweeper dialog's two bits starts from zero, so an unticked rule loses its
    // bit. For example, a stored 0x47 is cut to 0x3; with only the 4-star rule ticked, the result
    // is 0x23.
    int params = IntSetting(Setting::SweeperParams) & SweeperOwnBits;
    if (m_bKeepEnclosures)
        params |= CPostSweeperDlg::SWEEP_KEEP_ENCLOSURES;
    if (m_bKeepDownloaded)
        params |= CPostSweeperDlg::SWEEP_KEEP_DOWNLOADED;
    const int rating = m_pRating->currentIndex();
    // The range test guards the table, since a combo box without a selection reports -1.
    if (m_bKeepRated && rating >= 0 && rating < RatingCount)
        params |= RatingBits[rating];
    if (m_bNoTrash)
        params |= CPostSweeperDlg::SWEEP_NO_TRASH;
    if (m_bAutoFiles) {
        params |= m_pFileHandling->currentIndex() == FILES_KEEP
            ? CPostSweeperDlg::SWEEP_KEEP_FILES
            : CPostSweeperDlg::SWEEP_DELETE_FILES;
    }

    int size = 0;
    if (m_bSizeRule) {
        // UpdateData has already bounded m_nSize for this unit, so neither the product nor its
        // negation overflows. "less than" 5 MBs becomes -5120.
        size = m_pSizeUnit->currentIndex() == UNIT_MBS ? m_nSize * 1024 : m_nSize;
        if (m_pSizeComparison->currentIndex() == COMPARE_LESS)
            size = -size;
    }
    Preferences::SetCurrentPreferencesIntValue(Setting::SweeperFileSizeLimit, size);
    Preferences::SetCurrentPreferencesIntValue(Setting::SweeperParams, params);
    // The base version closes the dialog; this class's accept would call OnOK again.
    QDialog::accept();
}

// Sends every accept of the dialog through the size check and the saving in OnOK.
void CSweeperSettingsDlg::accept()
{
    OnOK();
}
