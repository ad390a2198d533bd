/*
 * Finds, reads and creates widgets by a decimal id kept in their object name.
 */
#include "platform/ControlId.h"

#include <QPushButton>
#include <QWidget>

namespace ControlId {

QWidget* FindControl(const QWidget* parent, int id)
{
    if (!parent)
        return nullptr;
    return parent->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

int GetControlId(const QWidget* widget)
{
    if (!widget)
        return 0;
    bool ok = false;
    // A name that is not a whole number gives 0, the same answer as a widget named "0", so 0 is no
    // use as a real id.
    const int id = widget->objectName().toInt(&ok);
    return ok ? id : 0;
}

QPushButton* CreatePushButton(QWidget* parent, const QString& text, int id)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}
