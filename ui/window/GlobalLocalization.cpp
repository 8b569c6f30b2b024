/*
 * Fills numbered placeholders in a message template with one replacement pass per value, working
 * on a copy of the template.
 */
#include "ui/window/GlobalLocalization.h"

namespace GlobalLocalization {

QString LocalizeBRX(const QString& templ, const std::optional<QStringList>& values)
{
    if (!values) return templ;
    QString text = templ;
    for (qsizetype i = 0; i < values->size(); ++i) text.replace(QLatin1Char('^') + QString::number(i), values->at(i));
    return text;
}

}  // namespace GlobalLocalization
