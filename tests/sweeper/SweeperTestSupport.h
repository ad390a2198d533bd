/*
 * Shorthands for dialog tests: finding a child widget whose object name is a decimal id, and
 * reading or writing current integer preferences.
 */
#pragma once

#include "framework/Preferences.h"

#include <QString>
#include <QWidget>

// A dialog's control by its id.
template <typename T> T* Control(QWidget& dialog, int id)
{
    return dialog.findChild<T*>(QString::number(id));
}

inline int IntSetting(int setting)
{
    return Preferences::GetCurrentPreferencesIntValue(setting);
}

inline void SetInt(int setting, int value)
{
    Preferences::SetCurrentPreferencesIntValue(setting, value);
}
