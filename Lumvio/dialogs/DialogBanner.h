#pragma once

#include <QString>
#include <QWidget>

// The picture across the top of the small dialogs, drawn by the program: a blue gradient
// with the program's icon and a caption.
class DialogBanner : public QWidget {
    Q_OBJECT
public:
    DialogBanner(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_sCaption;
};
