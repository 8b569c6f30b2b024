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
    CFObject arguments = CFObject::NewMutableArray();
    for (const QString& argument : Arguments) arguments.Append(CFObject::NewString(argument));
    dictionary.Set(kArguments, arguments);
    return dictionary;
}

void ConsoleCommandBRX::SetDictionary(const CFObject& dictionary)
{
    *this = ConsoleCommandBRX();
    if (dictionary.GetKind() != CFObject::Kind::Dictionary) return;
    for (int i = 0; i < dictionary.Count(); ++i) {
        const QString key = dictionary.KeyAt(i);
        if (Is(key, kName)) {
            Name = TextOf(dictionary.ValueAt(i));
        } else if (Is(key, kToolPath)) {
            ToolPath = TextOf(dictionary.ValueAt(i));
        } else if (Is(key, kArguments)) {
            const CFObject array = dictionary.ValueAt(i);
            Arguments.clear();
            if (array.GetKind() == CFObject::Kind::Array) {
                for (int k = 0; k < array.Count(); ++k) Arguments.append(TextOf(array.ItemAt(k)));
            }
        } else if (Is(key, kFatallyFailOnError)) {
            FatallyFailOnError = TruthOf(dictionary.ValueAt(i));
        } else if (Is(key, kReturnResultString)) {
            ReturnResultString = TruthOf(dictionary.ValueAt(i));
        } else if (Is(key, kOnFatalErrorReturnToolErrorCodeInstead)) {
            OnFatalErrorReturnToolErrorCodeInstead = TruthOf(dictionary.ValueAt(i));
        } else if (Is(key, kReturnResultOnlyIfError)) {
            ReturnResultOnlyIfError = TruthOf(dictionary.ValueAt(i));
        }
    }
}
