#pragma once

#include "platform/DialogUnits.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

// "Today Visual Mode Content Settings": what the Today tab shows (audio and video posts
// only, an age limit, a per-feed limit), whether its panel stays on top, and when its
// items are marked read and removed. Parented to the Today panel, so that a panel kept
// on top never covers it; OK stores the settings and saves them at once.
class CTodayTabSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTodayTabSettingsDlg(QWidget* parent = nullptr);

    int DoModal();
    virtual int OnInitDialog();

    // The age setting (hours) as a number and a unit (0 hours, 1 days, 2 months, 3 years).
    static void HoursToAge(int hours, int* number, int* unit);
    // The hours of an age in 64 bits: a number too large for its unit overflows no int.
    static qint64 AgeToHours(qint64 number, int unit);
    // The largest number of the unit whose hours still fit the setting.
    static int UnitMaximum(int unit);

public slots:
    void accept() override;

private:
    void EnableControls();
    // The age in hours as the controls give it; false (the user told why) when the
    // number is out of range.
    bool AgeFromControls(int* hours);

    DialogUnits m_units;
    QCheckBox* m_pOnTop = nullptr;
    QCheckBox* m_pMediaOnly = nullptr;
    QCheckBox* m_pAgeOn = nullptr;
    QLineEdit* m_pAge = nullptr;
    QComboBox* m_pAgeUnit = nullptr;
    QCheckBox* m_pCountOn = nullptr;
    QLineEdit* m_pCount = nullptr;
    QCheckBox* m_pMarkOn = nullptr;
    QLineEdit* m_pMark = nullptr;
    QCheckBox* m_pRemoveRead = nullptr;
};
