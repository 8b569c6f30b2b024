#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// The helper's message stream as the erase worker reads it: messages
// "kind[BRX_NOTICEDEL]payload[BRX_ENDOFMSGDEL]", each payload escaped by the helper
// (HelperPayload).
namespace HelperOutput {

struct Message {
    QString kind;     // the text before the first notice delimiter (all of it when none)
    QString payload;  // up to the next notice delimiter, unescaped; empty when none
};

// Takes every complete message off the front of the buffer, in order; what is
// left is the beginning of a message whose end has not arrived, or nothing.
std::vector<Message> TakeMessages(QByteArray& buffer);

// The leading decimal number of a text, as a whole number: blanks, a sign and
// digits; 0 when there is none, saturated to the Int32 range.
int32_t LeadingNumber(const QString& text);

}  // namespace HelperOutput
