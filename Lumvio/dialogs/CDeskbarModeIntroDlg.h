#pragma once

#include <QDialog>

// A picture introducing the desk-bar mode, shown the first time that mode is entered;
// it opens centred on the primary screen whatever the main window's position.
class CDeskbarModeIntroDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDD = 151 };

    explicit CDeskbarModeIntroDlg(QWidget* parent = nullptr);
    int DoModal();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void OnInitDialog();
};
