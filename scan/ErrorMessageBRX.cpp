/*
 * Turns a log record into text and names the picture for its level. GetLineForLogFile takes the
 * level's word from Level2English, while StatusPictureName maps the same levels in a switch of its
 * own, so a new level needs a case in both.
 */
#include "scan/ErrorMessageBRX.h"

#include <QStringList>

#include "core/process/NSTaskBRX.h"

ErrorMessageBRX::ErrorMessageBRX(int32_t level, const QString& message, const QString& details, int32_t code)
    : ErrorLevel(level), ErrorMessage(message), ErrorDetails(details), ErrorCode(code)
{
}

QString ErrorMessageBRX::GetLineForLogFile() const
{
    QStringList lines;
    lines << QStringLiteral("Error Code: ") + QString::number(ErrorCode);
    lines << QStringLiteral("Error Level: ") + Level2English(ErrorLevel);
    // An empty text drops its whole line: code 5, level 1, message "Busy" and no details give
    // "Error Code: 5", "Error Level: Minor Error" and "Message: Busy".
    if (!ErrorMessage.isEmpty()) lines << QStringLiteral("Message: ") + ErrorMessage;
    if (!ErrorDetails.isEmpty()) lines << QStringLiteral("Details: ") + ErrorDetails;
    // Line breaks inside the message or details pass through unchanged, so a block can span more
    // lines than are joined here.
    return lines.join(QChar(NSTaskBRX::kLineEnd));
}

QString ErrorMessageBRX::Level2English(int32_t level)
{
    switch (level) {
        case -1:
            return QStringLiteral("Success");
        case 0:
            return QStringLiteral("Informational");
        case 1:
            return QStringLiteral("Minor Error");
        default:
            return QStringLiteral("Unknown");
    }
}

QString ErrorMessageBRX::StatusPictureName(int32_t level)
{
    switch (level) {
        case -1:
            return QStringLiteral("imgErrorMessageStatusSuccess");
        case 0:
            return QStringLiteral("imgErrorMessageStatusNotice");
        case 1:
            return QStringLiteral("imgErrorMessageStatusMinorError");
        default:
            return {};
    }
}
