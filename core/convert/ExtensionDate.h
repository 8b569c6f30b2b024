#pragma once
#include <QString>

#include "platform/core/values/FWDate.h"

namespace ExtensionDate {

// The date in the user's settings: the abbreviated date form (month abbreviated),
// then, with time, one blank and the short time (hours and minutes) or the long
// time (with seconds). The date's own fields are shown as they are.
QString NiceDateBRX(const FWDate& date, bool shortTime, bool withTime);

}  // namespace ExtensionDate
