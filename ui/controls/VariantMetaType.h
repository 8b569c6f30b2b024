#pragma once
#include "platform/core/values/Variant.h"

#include <QMetaType>

// Lets a framework value ride in Qt's item data (pop-up rows, tool buttons).
Q_DECLARE_METATYPE(Variant)
