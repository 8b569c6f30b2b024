/*
 * Converts between property-list objects, held as libplist trees, and the framework's own values,
 * and also reads single objects as text, truth values or dates. Reading runs from ValueAsFWBRX
 * into FromNode, which recurses over a copied tree; writing runs from ValueAsCFBRX into ToNode,
 * which builds a new tree that a CFObject then adopts. Both recursions count their depth and give
 * nothing beyond CFObject::MaxDepth. Dates cross through DateFromAbsoluteTime one way and
 * ValueAsCFDateBRX the other, both in seconds from 2001-01-01. Console mode changes how fractional
 * numbers are written, the zone of dates and where failures are reported.
 */
#include "core/convert/CoreFoundationExtension.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/convert/ConsoleMode.h"
#include "core/convert/CopiedCommands.h"
#include "core/convert/GlobalMethodsCBool.h"
#include "core/convert/UniversalExtension.h"
#include "platform/core/values/Dictionary.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/SystemLog.h"
#include "platform/core/values/TypedArray.h"
#include "platform/core/values/Utf8Name.h"

namespace CoreFoundationExtension {

namespace {

const QString kLineEnd = QStringLiteral("\n");

QString FailureMessage(const QString& firstLine, const CFObject& object)
{
    // The XML is decoded before it is cut, so the limit of 512 counts UTF-16 units and cannot
    // split a UTF-8 sequence.
    return firstLine + kLineEnd + kLineEnd + QStringLiteral("Type: ") + object.TypeDescription() + kLineEnd +
           QStringLiteral("Type ID: ") + QString::number(object.TypeID()) + kLineEnd + QStringLiteral("XML: ") +
           QString::fromUtf8(object.XML()).left(512);
}

void ReportFailure(const QString& message)
{
    if (ConsoleMode::IsConsoleMode())
        SystemLog::WriteSystemLog(message);
    else
        PlatformHooks::ShowPlainMessageBox(message);
}

// Every caller reads the text again (preference keys and domains, the helper's
// command records, bundle names), so the point is never the user's.
QString NumberText(const CFObject& number)
{
    // Only floating-point numbers go through the pattern formatter, which rounds: outside console
    // mode 3.14159 becomes "3.14". Integers keep all their digits.
    if (number.IsFloat()) {
        if (ConsoleMode::IsConsoleMode()) return CopiedCommands::DataTextBRX(number.DoubleValue());
        return UniversalExtension::DataTextBRX(number.DoubleValue());
    }
    return QString::number(number.IntegerValue());
}

std::optional<FWDate> DateFromAbsoluteTime(double absoluteTime)
{
    // This test must come before the cast to int64_t below, which is undefined for NaN and
    // infinities.
    if (!std::isfinite(absoluteTime)) return std::nullopt;
    // Rounding goes towards the earlier second, also before 2001: -0.5 becomes -1, which is
    // 2000-12-31 23:59:59.
    const double whole = std::floor(absoluteTime);  // the fraction of the second is dropped
    // The bound keeps the cast and the addition of the epoch offset well inside int64_t.
    if (std::fabs(whole) > 1.0e13) return std::nullopt;
    // Moves the count from 2001-01-01 to the Unix epoch: an absolute time of 0 becomes 978307200,
    // which is 2001-01-01 00:00:00 GMT.
    const FWDate gmt = FWDate::FromUnixTime(int64_t(whole) + 978307200LL, 0.0);
    // The fields are carried over without shifting them, so 12:00 GMT becomes 12:00 local time, a
    // different instant.
    if (ConsoleMode::IsConsoleMode())
        return FWDate(gmt.Year(), gmt.Month(), gmt.Day(), gmt.Hour(), gmt.Minute(), gmt.Second());
    return gmt;
}

QString NodeTypeDescription(plist_t node)
{
    switch (plist_get_node_type(node)) {
        case PLIST_UID:
            return QStringLiteral("CFKeyedArchiverUID");
        case PLIST_KEY:
            return QStringLiteral("CFString");
        default:
            return QStringLiteral("CFType");
    }
}

void LogUnhandled(const QString& typeDescription)
{
    SystemLog::WriteSystemLog(QStringLiteral("Unhandled FWDictFromCFDict() of type: ") + typeDescription);
}

// Strings and keys read as DecodeUtf8Name reads them: one that begins with a
// byte-order mark keeps it, so that it is never taken for (or written back as) the
// text without it.
QString NodeString(plist_t node)
{
    if (plist_get_node_type(node) == PLIST_KEY) {
        char* s = nullptr;
        // This getter allocates the text, so it is freed here after decoding; free accepts the
        // null pointer left when there is no text.
        plist_get_key_val(node, &s);
        const QString out = DecodeUtf8Name(s ? s : "");
        free(s);
        return out;
    }
    // The pointer form: the allocating getter aborts on a string with a NUL inside.
    uint64_t length = 0;
    // The pointer belongs to the node: it must not be freed and is good only while the node lives.
    const char* p = plist_get_string_ptr(node, &length);
    return DecodeUtf8Name(p ? p : "");
}

// Walks a private copy of the tree, so no lock is held and nothing is copied twice.
Variant FromNode(plist_t node, int depth)
{
    if (!node) return Variant();
    // The root has depth 0. A subtree that lies too deep becomes nil in its parent, and the rest
    // of the tree is still converted.
    if (depth > CFObject::MaxDepth) {
        LogUnhandled(QStringLiteral("nesting deeper than %1 levels").arg(CFObject::MaxDepth));
        return Variant();
    }
    switch (plist_get_node_type(node)) {
        case PLIST_STRING:
        case PLIST_KEY:
            return Variant(NodeString(node));
        case PLIST_REAL: {
            double d = 0.0;
            plist_get_real_val(node, &d);
            return Variant(d);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // Negative integers are kept in two's complement. The 32-bit value is
            // saturated rather than wrapped, so a large count never turns negative.
            return Variant(int32_t(std::clamp<int64_t>(int64_t(u), std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max())));
        }
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Variant(b != 0);
        }
        case PLIST_DICT: {
            Dictionary dict;
            CFObject::ForEachNodePair(node, [&](const char* key, plist_t val) {
                // A value that cannot be converted is stored as nil under its key, so the key
                // itself is not lost.
                dict.SetValue(Variant(DecodeUtf8Name(key)), FromNode(val, depth + 1));
                return true;
            });
            return Variant(dict);
        }
        case PLIST_ARRAY: {
            TypedArray array(TypedArray::ElementType::Variant);
            const uint32_t n = plist_array_get_size(node);
            // Elements that cannot be converted are appended as nil, so the others keep their
            // index. ToNode drops nil elements, so an array of a UID and "a" is read as nil and
            // "a" but written back as "a" alone.
            for (uint32_t i = 0; i < n; ++i) array.Append(FromNode(plist_array_get_item(node, i), depth + 1));
            return Variant(array);
        }
        case PLIST_DATE: {
            // A date that is not finite or is out of range becomes nil.
            const auto date = DateFromAbsoluteTime(CFObject::CopyOfNode(node).AbsoluteTime());
            return date ? Variant(*date) : Variant();
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* p = plist_get_data_ptr(node, &length);
            // Empty data gives an empty memory block, not nil, even when libplist returns no
            // pointer.
            return Variant::FromMemoryBlock(QByteArray(p ? p : "", p ? qsizetype(length) : 0));
        }
        default:
            LogUnhandled(NodeTypeDescription(node));
            return Variant();
    }
}

// Builds a fresh libplist tree (owned by the caller) or nullptr for nothing.
plist_t ToNode(const Variant& value, int depth)
{
    // Nothing is logged in this direction: the null result makes the array or dictionary above
    // leave the entry out.
    if (depth > CFObject::MaxDepth) return nullptr;
    switch (value.GetType()) {
        case Variant::Type::Boolean:
            return plist_new_bool(value.BooleanValue() ? 1 : 0);
        case Variant::Type::Double:
        case Variant::Type::Single:
            return plist_new_real(value.DoubleValue());
        case Variant::Type::Int32:
            // A negative value is stored in two's complement: -1 becomes 2^64 - 1, which FromNode
            // turns back into -1.
            return plist_new_uint(uint64_t(int64_t(value.Int32Value())));
        case Variant::Type::String:
            return plist_new_string(value.StringValue().toUtf8().constData());
        case Variant::Type::Date:
            return ValueAsCFDateBRX(value.DateValue()).CopyNode();
        case Variant::Type::Array: {
            const TypedArray items = UniversalExtension::ArrayValueBRX(value);
            // Appending hands the child to the array, so freeing the root later frees the whole
            // tree.
            plist_t array = plist_new_array();
            for (const Variant& item : items.Items()) {
                if (item.IsNil()) continue;
                // An element that converts to nothing (Int64, colour, an unsupported
                // object) is left out; the elements after it still count.
                if (plist_t child = ToNode(item, depth + 1)) plist_array_append_item(array, child);
            }
            return array;
        }
        // Objects are told apart by their kind in the second switch.
        case Variant::Type::Object:
            break;
        default:
            return nullptr;
    }
    switch (value.GetObjectKind()) {
        case Variant::ObjectKind::PlistObject:
            // A node can have only one parent, so a held object goes into the new tree as a copy
            // and keeps its own node.
            return value.PlistObjectValue().CopyNode();
        case Variant::ObjectKind::MemoryBlock: {
            const QByteArray bytes = value.MemoryBlockValue();
            return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
        }
        case Variant::ObjectKind::Dictionary: {
            const Dictionary* source = value.DictionaryPtr();
            // Collects the converted children, which have no parent yet, until NewDictionary
            // receives them all at once.
            std::vector<std::pair<std::string, plist_t>> pairs;
            pairs.reserve(size_t(source->Count()));
            std::set<std::string> taken;
            for (int i = 0; i < source->Count(); ++i) {
                const Variant v = source->ValueAt(i);
                if (v.IsNil()) continue;
                const std::optional<QString> keyText = source->Key(i).TryStringValue();
                if (!keyText) continue;  // an object key has no text to store it under
                std::string key = keyText->toUtf8().toStdString();
                if (taken.count(key)) continue;  // like the kit's Add: the first key with this text keeps its value
                if (plist_t child = ToNode(v, depth + 1)) {
                    // A key counts as taken only once its value has been converted. If the first
                    // of two entries with the text "a" is nil or converts to nothing, the second
                    // one is stored.
                    taken.insert(key);
                    pairs.emplace_back(std::move(key), child);
                }
            }
            return PlistGuard::NewDictionary(std::move(pairs), PlistGuard::DuplicateKeys::FirstWins);
        }
        default:
            return nullptr;
    }
}

}  // namespace

// Strings and numbers are both judged by CBool, so the string "No", the string "0.0" and the
// number 0 are all false. The name is used only in the failure message, and a nil object is
// reported too, unlike in ToStringBRX.
bool ToBooleanBRX(const CFObject& object, const QString& name, bool showFailure)
{
    switch (object.GetKind()) {
        case CFObject::Kind::String:
            // Failure reporting is turned off for the inner call.
            return GlobalMethods::CBool(Variant(ToStringBRX(object, QString(), false, false)));
        case CFObject::Kind::Number:
            return GlobalMethods::CBool(Variant(object.DoubleValue()));
        case CFObject::Kind::Boolean:
            return object.BooleanValue();
        default:
            break;
    }
    if (showFailure) {
        const QString first =
            name.isEmpty()
                ? QStringLiteral("CFObjectMBS.ToBooleanBRX() was not able to convert an object to a boolean.")
                : QStringLiteral("Failed to convert the CFObject \"") + name + QStringLiteral("\" into a boolean");
        ReportFailure(FailureMessage(first, object));
    }
    return false;
}

QString ToStringBRX(const CFObject& object, const QString& /*name*/, bool showFailure, bool typeNameForUnconvertible)
{
    switch (object.GetKind()) {
        case CFObject::Kind::String:
            // A value, not a document's text: a byte-order mark at its start is kept.
            return object.StringValue();
        case CFObject::Kind::Number:
            return NumberText(object);
        case CFObject::Kind::Boolean:
            return UniversalExtension::ToEnglishBRX(object.BooleanValue());
        case CFObject::Kind::Date: {
            // A date out of range gives the empty text, without a failure message.
            const auto date = ToFWDateBRX(object);
            return date ? date->SQLDateTime() : QString();
        }
        case CFObject::Kind::Data: {
            const QByteArray bytes = object.DataValue();
            QStringList pieces;
            pieces.reserve(bytes.size());
            // The cast to uchar keeps bytes from 0x80 up from being read as negative numbers where
            // char is signed. The bytes 0A FF become "0A FF": 10 gives "A", which HexPadBRX pads
            // to "0A".
            for (const char b : bytes) pieces << UniversalExtension::HexPadBRX(QString::number(uchar(b), 16).toUpper());
            return UniversalExtension::EnsureUTF8EncodingBRX(pieces.join(QLatin1Char(' ')));
        }
        default:
            break;
    }
    // Nil counts as an ordinary empty value here: it is neither reported nor given a type name,
    // whatever the flags say.
    if (showFailure && !object.IsNil())
        ReportFailure(FailureMessage(
            QStringLiteral("CFObjectMBS.ToStringBRX() was not able to convert an object to a string."), object));
    if (typeNameForUnconvertible && !object.IsNil())
        return QLatin1Char('[') + object.TypeDescription() + QLatin1Char(']');
    return QString();
}

std::optional<FWDate> ToFWDateBRX(const CFObject& date)
{
    // The kind is checked first, so AbsoluteTime is asked only of real dates.
    if (date.GetKind() != CFObject::Kind::Date) return std::nullopt;
    return DateFromAbsoluteTime(date.AbsoluteTime());
}

// URL, null and nil objects are settled from their kind, before any node is copied; the other
// kinds go through FromNode. A URL without a path gives nil.
Variant ValueAsFWBRX(const CFObject& object)
{
    switch (object.GetKind()) {
        case CFObject::Kind::Nil:
            return Variant();
        case CFObject::Kind::URL: {
            const QString path = object.URLPath();
            return path.isEmpty() ? Variant() : Variant::FromFileItemPath(path);
        }
        case CFObject::Kind::Null:
            LogUnhandled(object.TypeDescription());
            return Variant();
        default:
            break;
    }
    // The copy is owned here and freed once FromNode has built the native values from it. A null
    // copy gives nil.
    plist_t copy = object.CopyNode();
    const Variant out = FromNode(copy, 0);
    if (copy) plist_free(copy);
    return out;
}

CFObject ValueAsCFBRX(const Variant& value)
{
    // Only an object passed in directly is shared with the caller; one held inside an array or
    // dictionary is copied by ToNode.
    if (value.GetObjectKind() == Variant::ObjectKind::PlistObject)
        return value.PlistObjectValue();  // the same object, not a copy
    // The new tree passes to the CFObject, so it must not be freed here.
    return CFObject::AdoptNode(ToNode(value, 0));
}

CFObject ValueAsCFDateBRX(const FWDate& date)
{
    // For 2001-01-01 00:00:00 TotalSeconds equals kEpochDifference, so the result is 0, the value
    // that DateFromAbsoluteTime turns back into the same fields.
    return CFObject::NewDate(double(date.TotalSeconds() - kEpochDifference));
}

}  // namespace CoreFoundationExtension
