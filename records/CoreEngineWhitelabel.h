#pragma once
#include <QString>

// Maps a helper file's generic name to the name under which the product ships it.
namespace CoreEngineWhitelabel {

// This product ships every helper under its generic name.
QString ConvertHelperToolFileName(const QString& name);

}  // namespace CoreEngineWhitelabel
