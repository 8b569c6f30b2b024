#pragma once
#include <QString>
#include <QStringList>

#include <optional>

// Message templates with numbered placeholders "^0", "^1", ...
namespace GlobalLocalization {

// Fills the template: for each value in order, every "^" followed by its index
// is replaced, in the whole current text, by the value. No values (nullopt)
// gives the template unchanged.
QString LocalizeBRX(const QString& templ, const std::optional<QStringList>& values);

}  // namespace GlobalLocalization
