/*
 * Gives settings pages their controls and carries values between these and the working copy.
 * Controls made here with a change handler report to Edited, which drops the call while Exchange
 * is running and otherwise passes the control id to the page's OnEdit. Checks made with
 * AddSettingCheck are also kept in a list with their setting, which the load, compare and write
 * methods walk. Writing reaches only the edited record; CommitToCurrent then carries the named
 * settings over to the reference record.
 */
#include "dialogs/PreferencesPage.h"

#include "controls/SettingsManager.h"
#include "dialogs/PreferencesWorkingCopy.h"
#include "framework/Preferences.h"
#include "platform/ControlId.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

PreferencesPage::PreferencesPage(unsigned dialogID, const QString& caption)
    : SettingsPage(dialogID)
{
    setObjectName(QString::number(dialogID));
    SetPageCaption(caption);
    setWindowTitle(caption);
}

void PreferencesPage::SetSettingsPageContext(Preferences* edited, Preferences* reference)
{
    m_pEdited = edited;
    m_pReference = reference;
}

QRect PreferencesPage::Place(const QRect& rect) const
{
    // Uses the page's own font, while PageSize, being static, has to take the application's; the
    // two scale alike as long as the page keeps the application font.
    return DialogUnits(font()).Grow(rect);
}

QSize PreferencesPage::PageSize(const QSize& size)
{
    return DialogUnits(QApplication::font()).Grow(size);
}

void PreferencesPage::SetChanged(bool changed)
{
    m_bModified = changed ? 1 : 0;
    // A page that is not in a sheet has no manager and just keeps the flag.
    if (m_pSettingsManager)
        m_pSettingsManager->CheckContentChange();
}

void PreferencesPage::CommitToCurrent(const QList<int>& settings)
{
    // Does nothing before the context is set or when the working copy has nothing to save.
    if (m_pEdited && m_pReference && m_pEdited->NeedToSave())
        PreferencesWorkingCopy::CommitSettings(m_pEdited, m_pReference, settings);
}

void PreferencesPage::Warn(const QString& text)
{
    LumMessageBox(text, QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

bool PreferencesPage::AskYesNo(const QString& text)
{
    // Any answer other than Yes counts as no.
    return LumMessageBox(text, QStringLiteral("Lumvio"), MB_YESNO | MB_ICONWARNING) == IDYES;
}

QGroupBox* PreferencesPage::AddGroup(const QString& title, const QRect& rect)
{
    auto* group = new QGroupBox(title, this);
    group->setGeometry(Place(rect));
    // The group is a sibling of the controls it frames, not their parent, so it has to lie beneath
    // them or it could cover them and take their clicks.
    group->lower();
    return group;
}

QLabel* PreferencesPage::AddText(const QString& text, const QRect& rect, int id)
{
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setGeometry(Place(rect));
    // Texts without an id get no object name and so cannot be found by number.
    if (id >= 0)
        label->setObjectName(QString::number(id));
    return label;
}

QCheckBox* PreferencesPage::AddCheck(int id, const QString& text, const QRect& rect)
{
    auto* check = new QCheckBox(text, this);
    check->setObjectName(QString::number(id));
    check->setGeometry(Place(rect));
    // The clicked signal comes from the user and not from setChecked, so loading a value does not
    // report an edit.
    connect(check, &QCheckBox::clicked, this, [this, id] { Edited(id); });
    return check;
}

QLineEdit* PreferencesPage::AddEdit(int id, const QRect& rect)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    edit->setGeometry(Place(rect));
    // Unlike textChanged, textEdited stays quiet when the program calls setText.
    connect(edit, &QLineEdit::textEdited, this, [this, id] { Edited(id); });
    return edit;
}

QSpinBox* PreferencesPage::AddNumber(int id, int minimum, int maximum, const QRect& rect)
{
    auto* number = new QSpinBox(this);
    number->setObjectName(QString::number(id));
    // The range is set before connecting, because it can move the value: a minimum of 5 lifts the
    // initial 0 to 5, which would otherwise be reported as an edit.
    number->setRange(minimum, maximum);
    number->setGeometry(Place(rect));
    // This signal also comes when the program sets the value, so pages must load numbers inside
    // Exchange to keep them from counting as edits.
    connect(number, &QSpinBox::valueChanged, this, [this, id] { Edited(id); });
    return number;
}

QComboBox* PreferencesPage::AddList(int id, const QStringList& items, const QRect& rect)
{
    auto* list = new QComboBox(this);
    list->setObjectName(QString::number(id));
    list->addItems(items);
    list->setGeometry(Place(rect));
    // Sent for a user's choice only, even when the same entry is picked again; setCurrentIndex
    // does not send it.
    connect(list, &QComboBox::activated, this, [this, id] { Edited(id); });
    return list;
}

QPushButton* PreferencesPage::AddButton(int id, const QString& text, const QRect& rect)
{
    QPushButton* button = ControlId::CreatePushButton(this, text, id);
    button->setGeometry(Place(rect));
    // Clicks take the same way as edits, so OnEdit has to tell buttons from value controls by id.
    connect(button, &QPushButton::clicked, this, [this, id] { Edited(id); });
    return button;
}

QTimeEdit* PreferencesPage::AddTime(int id, const QRect& rect)
{
    auto* time = new QTimeEdit(this);
    time->setObjectName(QString::number(id));
    // The times of day are shown the same way in every locale.
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    time->setGeometry(Place(rect));
    // As with numbers, setTime from the program sends this too, so times are loaded inside
    // Exchange.
    connect(time, &QTimeEdit::timeChanged, this, [this, id] { Edited(id); });
    return time;
}

QCheckBox* PreferencesPage::AddSettingCheck(
    int id, const QString& text, const QRect& rect, int setting)
{
    QCheckBox* check = AddCheck(id, text, rect);
    // The list keeps a plain pointer; the check is a child of the page, which deletes it.
    m_aSettingChecks.append({ check, setting });
    return check;
}

void PreferencesPage::LoadSettingChecks()
{
    if (!m_pEdited)
        return;
    // The guard covers the whole loop, so a handler that goes through Edited sees no half-loaded
    // page.
    Exchange([this] {
        for (const auto& [check, setting] : std::as_const(m_aSettingChecks))
            check->setChecked(m_pEdited->GetFieldBool(setting) != 0);
    });
}

bool PreferencesPage::SettingChecksDiffer() const
{
    if (!m_pEdited)
        return false;
    // Stops at the first difference; a page without setting checks never differs.
    for (const auto& [check, setting] : m_aSettingChecks) {
        if (int(check->isChecked()) != m_pEdited->GetFieldBool(setting))
            return true;
    }
    return false;
}

void PreferencesPage::WriteSettingChecks()
{
    if (!m_pEdited)
        return;
    // Fills only the working copy; the current settings stay as they are until CommitToCurrent.
    for (const auto& [check, setting] : std::as_const(m_aSettingChecks))
        m_pEdited->SetValueBOOL(setting, check->isChecked() ? 1 : 0, 1);
}

QList<int> PreferencesPage::SettingCheckSettings() const
{
    // Lists the settings in the order their checks were made, in the form CommitToCurrent takes.
    QList<int> settings;
    for (const auto& entry : m_aSettingChecks)
        settings.append(entry.second);
    return settings;
}

// Does nothing by default, so a page that needs no reaction to edits can leave it out.
void PreferencesPage::OnEdit(int) { }

void PreferencesPage::Edited(int controlID)
{
    if (IsExchanging())
        return;
    OnEdit(controlID);
}
