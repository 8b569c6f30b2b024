/*
 * Hands a helper's file name back unchanged, an empty one included.
 */
#include "records/CoreEngineWhitelabel.h"

namespace CoreEngineWhitelabel {

QString ConvertHelperToolFileName(const QString& name)
{
    return name;
}

}  // namespace CoreEngineWhitelabel
