/*
 * Passes the parent on to QWidget and adds nothing else at construction.
 */
#include "controls/CSlidingBarContentWnd.h"

CSlidingBarContentWnd::CSlidingBarContentWnd(QWidget* parent)
    : QWidget(parent)
{
}

CSlidingBarContentWnd::~CSlidingBarContentWnd() = default;
