/*
 * Gives the empty window its id as object name and lets it take focus by click or Tab key.
 */
#include "tabs/CLumvioPlaceholderTab.h"

CLumvioPlaceholderTab::CLumvioPlaceholderTab(QWidget* parent, int windowId)
    : QWidget(parent)
{
    setObjectName(QString::number(windowId));
    setFocusPolicy(Qt::StrongFocus);
}
