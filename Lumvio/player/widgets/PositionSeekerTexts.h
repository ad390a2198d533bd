#pragma once

#include <QString>

// What the position bar's status line shows for a link of the HTML views: the action a
// command link stands for, a web address as it is, nothing for a local file or an
// unknown command (unless the text is to be shown always).
QString StatusTextForLink(const QString& text, int showAlways);
