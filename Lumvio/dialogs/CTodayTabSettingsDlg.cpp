/*
 * Lets the user edit the content settings of the Today view and stores them on OK. The constructor
 * only creates the controls; DoModal() has OnInitDialog() load the current settings before the
 * dialog runs, and accept() checks the input, writes all the settings and saves them. The age
 * limit is stored in hours but edited as a number and a unit, so HoursToAge() and AgeToHours()
 * translate between the two. For the age, the count and the timer, 0 is stored when the box is
 * off.
 */
#include "dialogs/CTodayTabSettingsDlg.h"

#include "database/RelationIds.h"
#include "dialogs/ItemPagesConstants.h"
#include "framework/Preferences.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include <limits>

namespace {

enum : int { UNIT_HOURS = 0, UNIT_DAYS = 1, UNIT_MONTHS = 2, UNIT_YEARS = 3 };
// Indexed by the UNIT_ values, which are also the positions in the unit combo box, so all three
// must keep the same order. A month counts as 30 days (720 hours) and a year as 365 days (8760
// hours).
constexpr int HoursPerUnit[] = { 1, 24, 720, 8760 };
constexpr int DefaultAgeHours = 24;
constexpr int DefaultCount = 5;
constexpr int MaxInt = std::numeric_limits<int>::max();

int CurrentInt(int setting)
{
    return Preferences::GetCurrentPreferencesIntValue(setting);
}

bool CurrentBool(int setting)
{
    return Preferences::GetCurrentPreferencesBoolValue(setting) != 0;
}

} // namespace

CTodayTabSettingsDlg::CTodayTabSettingsDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
    , m_units(font())
{
    m_units.SetUpDialog(
        this, IDD_TODAY_SETTINGS, QStringLiteral("Today Visual Mode Content Settings"), 300, 202);
    auto check = [this](int id, const QString& text, const QRect& units) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(QString::number(id));
        box->setGeometry(m_units.Rect(units));
        // The clicked signal comes from the user only, not from setChecked(), which is why
        // OnInitDialog() calls EnableControls() itself.
        connect(box, &QCheckBox::clicked, this, [this] { EnableControls(); });
        return box;
    };
    auto digits = [this](int id, int minimum, const QRect& units) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(id));
        edit->setGeometry(m_units.Rect(units));
        // The validator limits typing but still lets the field be left empty, so the values are
        // checked again or given a fallback in accept().
        edit->setValidator(new QIntValidator(minimum, MaxInt, edit));
        return edit;
    };
    auto separator = [this](int y) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(m_units.X(7), m_units.Y(y), m_units.X(286), 2);
    };
    QLabel* intro = m_units.AddStatic(this,
        QStringLiteral("By customizing following settings, you can determine shown content in "
                       "the 'Today' visual mode."),
        QRect(7, 7, 286, 18));
    intro->setWordWrap(true);
    m_pOnTop = check(IDC_TODAY_ON_TOP, QStringLiteral("&Keep 'Today' panel always on top"),
        QRect(7, 30, 286, 12));
    separator(48);
    m_pMediaOnly = check(IDC_TODAY_MEDIA_ONLY,
        QStringLiteral("Show only posts with &audio or video content"), QRect(7, 56, 286, 12));
    m_pAgeOn = check(
        IDC_TODAY_AGE_ON, QStringLiteral("Show post if &published in past"), QRect(7, 76, 130, 12));
    m_pAge = digits(IDC_TODAY_AGE, 0, QRect(140, 75, 50, 14));
    m_pAgeUnit = new QComboBox(this);
    m_pAgeUnit->setObjectName(QString::number(IDC_TODAY_AGE_UNIT));
    m_pAgeUnit->setGeometry(m_units.Rect(195, 75, 70, 14));
    m_pCountOn = check(IDC_TODAY_COUNT_ON, QStringLiteral("Show at &most "), QRect(7, 96, 70, 12));
    m_pCount = digits(IDC_TODAY_COUNT, 0, QRect(80, 95, 40, 14));
    m_units.AddStatic(this, QStringLiteral("posts from each feed"), QRect(125, 97, 120, 10));
    separator(116);
    m_pMarkOn = check(IDC_TODAY_MARK_ON,
        QStringLiteral("Automatically mark focused item as &read after "), QRect(7, 124, 180, 12));
    m_pMark = digits(IDC_TODAY_MARK, 0, QRect(190, 123, 50, 14));
    m_units.AddStatic(this, QStringLiteral("millisecs"), QRect(245, 125, 48, 10));
    m_pRemoveRead = check(IDC_TODAY_REMOVE_READ,
        QStringLiteral("Automatically remo&ve items when they are read"), QRect(7, 144, 286, 12));
    m_units.AddButton(this, IDOK, QStringLiteral("OK"), QRect(186, 180, 50, 14));
    m_units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), QRect(243, 180, 50, 14));
}

int CTodayTabSettingsDlg::DoModal()
{
    // Fills the controls, including the unit list, which is empty until then; calling exec()
    // directly would show the dialog without the current settings.
    OnInitDialog();
    return exec();
}

// Picks the unit by size and drops the remainder: 50 hours become 2 days. Up to 30 whole days stay
// days, so 720 hours read as 30 days, while 744 hours (31 days) read as 1 month. From 8640 hours
// (12 months) on the unit is years, where qMax() turns the 0 that 8640 / 8760 gives into 1. A
// setting of 0 or less yields the default of 24 hours, shown while the limit is off.
void CTodayTabSettingsDlg::HoursToAge(int hours, int* number, int* unit)
{
    if (hours <= 0) {
        *number = DefaultAgeHours;
        *unit = UNIT_HOURS;
    } else if (hours < 24) {
        *number = hours;
        *unit = UNIT_HOURS;
    } else if (hours / 24 <= 30) {
        *number = qMax(1, hours / 24);
        *unit = UNIT_DAYS;
    } else if (hours / 720 < 12) {
        *number = hours / 720;
        *unit = UNIT_MONTHS;
    } else {
        // A year is stored as 8760 hours, and read back by the same measure.
        *number = qMax(1, hours / 8760);
        *unit = UNIT_YEARS;
    }
}

qint64 CTodayTabSettingsDlg::AgeToHours(qint64 number, int unit)
{
    // The bound keeps an index of -1, which a combo box without a selection gives, inside the
    // table by treating it as hours.
    return number * HoursPerUnit[qBound(0, unit, 3)];
}

int CTodayTabSettingsDlg::UnitMaximum(int unit)
{
    // Rounded down, so the product still fits: for years 2147483647 / 8760 gives 245146, which is
    // 2147478960 hours.
    return MaxInt / HoursPerUnit[qBound(0, unit, 3)];
}

int CTodayTabSettingsDlg::OnInitDialog()
{
    m_pMediaOnly->setChecked(CurrentBool(Setting::HTShowOnlyEpisodes));
    m_pRemoveRead->setChecked(CurrentBool(Setting::HTRemoveReadItemsImmediately));
    m_pOnTop->setChecked(CurrentBool(Setting::HTAlwaysOnTop));
    const int timeout = CurrentInt(Setting::HTAutoMarkAsReadTimer);
    m_pMarkOn->setChecked(timeout > 0);
    m_pMark->setText(QString::number(timeout));
    m_pAgeUnit->clear();
    m_pAgeUnit->addItems({ QStringLiteral("hours"), QStringLiteral("days"),
        QStringLiteral("months"), QStringLiteral("years") });
    const int hours = CurrentInt(Setting::HTShowPostNoEarlierThan);
    int number = 0;
    int unit = 0;
    HoursToAge(hours, &number, &unit);
    // HoursToAge() returns a usable number even for 0, so the tick has to come from the stored
    // hours and not from the number.
    m_pAgeOn->setChecked(hours > 0);
    m_pAge->setText(QString::number(number));
    m_pAgeUnit->setCurrentIndex(unit);
    const int count = CurrentInt(Setting::HTMaxPostCountForEachFeed);
    m_pCountOn->setChecked(count > 0);
    // A stored 0 means no limit; the field then offers 5 as a starting value for when the box is
    // ticked.
    m_pCount->setText(QString::number(count > 0 ? count : DefaultCount));
    EnableControls();
    return 1;
}

void CTodayTabSettingsDlg::EnableControls()
{
    m_pCount->setEnabled(m_pCountOn->isChecked());
    m_pAge->setEnabled(m_pAgeOn->isChecked());
    m_pAgeUnit->setEnabled(m_pAgeOn->isChecked());
    m_pMark->setEnabled(m_pMarkOn->isChecked());
}

bool CTodayTabSettingsDlg::AgeFromControls(int* hours)
{
    bool number = false;
    // Read in 64 bits so that a number beyond the int range is still recognised and refused with
    // the proper message.
    const qint64 age = m_pAge->text().toLongLong(&number);
    const int unit = m_pAgeUnit->currentIndex();
    // The number must fit its unit as well as an int: its hours are what is stored.
    const int maximum = (number && age >= 1 && age <= MaxInt) ? UnitMaximum(unit) : MaxInt;
    // With 300000 and years chosen, the maximum is 245146 and the message names that limit. Text
    // that is no number, or is below 1 or beyond an int, gets the general int limit instead.
    if (!number || age < 1 || age > maximum) {
        LumMessageBox(QStringLiteral("Please enter an integer between 1 and %1.").arg(maximum),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        m_pAge->setFocus();
        return false;
    }
    *hours = int(AgeToHours(age, unit));
    return true;
}

void CTodayTabSettingsDlg::accept()
{
    int hours = 0;
    // Both checks come before the first write, so refused input leaves every setting unchanged and
    // the dialog open.
    if (!AgeFromControls(&hours))
        return;
    const bool markOn = m_pMarkOn->isChecked();
    const int timeout = m_pMark->text().toInt();
    // 0 is the stored form of "off", so it cannot serve as a delay while the box is ticked. Empty
    // text also converts to 0 and ends here.
    if (markOn && timeout == 0) {
        LumMessageBox(QStringLiteral("Please select valid time out value for 'auto-mark-as-read'"),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return;
    }
    Preferences::SetCurrentPreferencesIntValue(
        Setting::HTAutoMarkAsReadTimer, markOn ? timeout : 0);
    Preferences::SetCurrentPreferencesBoolValue(
        Setting::HTShowOnlyEpisodes, m_pMediaOnly->isChecked());
    Preferences::SetCurrentPreferencesBoolValue(
        Setting::HTRemoveReadItemsImmediately, m_pRemoveRead->isChecked());
    Preferences::SetCurrentPreferencesBoolValue(Setting::HTAlwaysOnTop, m_pOnTop->isChecked());
    const int count = m_pCount->text().toInt();
    // An empty field converts to 0, which is stored as no limit, just as an unticked box is.
    Preferences::SetCurrentPreferencesIntValue(
        Setting::HTMaxPostCountForEachFeed, m_pCountOn->isChecked() && count >= 0 ? count : 0);
    Preferences::SetCurrentPreferencesIntValue(
        Setting::HTShowPostNoEarlierThan, m_pAgeOn->isChecked() ? hours : 0);
    // The setters above change the current preferences; this one call then saves them all
    // together.
    if (Preferences* current = Preferences::GetCurrentPreferences())
        current->SavePreferences();
    QDialog::accept();
}
