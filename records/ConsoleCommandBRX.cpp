/*
 * Turns a helper command record into a property-list dictionary and back. Both directions use the
 * same key constants, so what one writes the other finds. Writing sets every field, defaults
 * included. Reading goes once through the entries and hands the values to the shared conversions
 * without checking their type first, except for the argument list, which must be an array.
 */
#include "records/ConsoleCommandBRX.h"

#include "core/convert/CoreFoundationExtension.h"

namespace {

// A value's text and truth, as the shared property-list conversions give them,
// with every report switched off: neither can fail for a value that is present.
QString TextOf(const CFObject& value)
{
    return CoreFoundationExtension::ToStringBRX(value, QString(), false, false);
}

bool TruthOf(const CFObject& value)
{
    return CoreFoundationExtension::ToBooleanBRX(value, QString(), false);
}

// The whole key must match: "toolpath" stands for "ToolPath", "Tool" does not.
bool Is(const QString& key, const char* name)
{
    return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

}  // namespace

CFObject ConsoleCommandBRX::GetDictionary() const
{
    CFObject dictionary = CFObject::NewMutableDictionary();
    dictionary.Set(kFatallyFailOnError, CFObject::NewBoolean(FatallyFailOnError));
    dictionary.Set(kName, CFObject::NewString(Name));
    dictionary.Set(kOnFatalErrorReturnToolErrorCodeInstead,
                   CFObject::NewBoolean(OnFatalErrorReturnToolErrorCodeInstead));
    dictionary.Set(kReturnResultOnlyIfError, CFObject::NewBoolean(ReturnResultOnlyIfError));
    dictionary.Set(kReturnResultString, CFObject::NewBoolean(ReturnResultString));
    dictionary.Set(kToolPath, CFObject::NewString(ToolPath));
    // Filled before it is set, so the result does not depend on whether Set shares or copies the
    // array.
    CFObject arguments = CFObject::NewMutableArray();
    for (const QString& argument : Arguments) arguments.Append(CFObject::NewString(argument));
    dictionary.Set(kArguments, arguments);
    return dictionary;
}

void ConsoleCommandBRX::SetDictionary(const CFObject& dictionary)
{
    *this = ConsoleCommandBRX();
    if (dictionary.GetKind() != CFObject::Kind::Dictionary) return;
    // When a scalar key occurs twice in different letter case, the value met last wins.
    for (const auto& [key, value] : dictionary.Entries()) {
        if (Is(key, kName)) {
            Name = TextOf(value);
        } else if (Is(key, kToolPath)) {
            ToolPath = TextOf(value);
        } else if (Is(key, kArguments)) {
            // Keys that differ only in letter case each add their arguments, in the
            // dictionary's order.
            if (value.GetKind() == CFObject::Kind::Array) {
                // A value of another kind adds nothing: a lone string is not taken as a list of
                // one.
                const int count = value.Count();
                // Each item gives one argument, so an empty text still holds its place in the
                // order.
                for (int k = 0; k < count; ++k) Arguments.append(TextOf(value.ItemAt(k)));
            }
        } else if (Is(key, kFatallyFailOnError)) {
            FatallyFailOnError = TruthOf(value);
        } else if (Is(key, kReturnResultString)) {
            ReturnResultString = TruthOf(value);
        } else if (Is(key, kOnFatalErrorReturnToolErrorCodeInstead)) {
            OnFatalErrorReturnToolErrorCodeInstead = TruthOf(value);
        } else if (Is(key, kReturnResultOnlyIfError)) {
            ReturnResultOnlyIfError = TruthOf(value);
        }
    }
}
