/*
 * Reads and writes settings as typed values, with registered defaults as a fallback for reads. A
 * getter first checks the HasInitialized flag, then asks the store through AppGetKeyBRX, and turns
 * to the defaults table only when that gives nothing usable. A setter goes through AppSetKeyBRX or
 * AppRemoveKeyBRX, which queue the change and then synchronise; it does not check the flag, and it
 * drops the result, so a failed write shows only in the log. The state held here is the flag and
 * the mutex-guarded table.
 */
#include "core/prefs/CorePreferences.h"

#include <mutex>

#include "core/convert/CoreFoundationExtension.h"
#include "core/prefs/PreferenceStore.h"
#include "platform/core/values/SystemLog.h"

namespace CorePreferences {

namespace {

// The defaults are set on the main thread at start-up and read from workers; a
// lock keeps a late registration from racing a read.
struct Defaults {
    std::mutex mutex;
    // No table and an empty table are different states: dPreferenceDefaults hands the difference
    // on to its caller.
    std::optional<Dictionary> table;
};

Defaults& TheDefaults()
{
    // Built on first use, and the language makes that construction thread-safe, so the order in
    // which other statics start does not matter.
    static Defaults defaults;
    return defaults;
}

// The registered default of a key, nothing when there is none.
Variant DefaultOf(const QString& key)
{
    Defaults& defaults = TheDefaults();
    std::lock_guard<std::mutex> lock(defaults.mutex);
    // The test and the read share one lock, so the table cannot be replaced between them.
    if (!defaults.table || !defaults.table->HasKey(key)) return Variant();
    return defaults.table->Value(key);
}

// Must run before the domain reaches the store: here "" means the application's own domain, while
// SynchronizeBRX takes "" as the any-application domain.
QString DomainOrOwn(const QString& domain)
{
    return domain.isEmpty() ? kApplicationDomain : domain;
}

}  // namespace

std::atomic<bool>& HasInitialized()
{
    static std::atomic<bool> initialized{false};
    return initialized;
}

std::optional<Dictionary> dPreferenceDefaults()
{
    Defaults& defaults = TheDefaults();
    std::lock_guard<std::mutex> lock(defaults.mutex);
    return defaults.table;
}

void InstallEmptyPreferenceDefaults()
{
    Defaults& defaults = TheDefaults();
    std::lock_guard<std::mutex> lock(defaults.mutex);
    defaults.table = Dictionary();
}

void EnsurePreferenceDefaults()
{
    Defaults& defaults = TheDefaults();
    std::lock_guard<std::mutex> lock(defaults.mutex);
    // Test and creation happen under one lock, so a default registered by another thread at the
    // same moment is not wiped.
    if (!defaults.table) defaults.table = Dictionary();
}

void SetPrefsDefaultValue(const QString& key, const Variant& value)
{
    Defaults& defaults = TheDefaults();
    std::lock_guard<std::mutex> lock(defaults.mutex);
    // Repeats the test of EnsurePreferenceDefaults instead of calling it: the mutex is not
    // recursive and is already held here.
    if (!defaults.table) defaults.table = Dictionary();
    defaults.table->SetValue(key, value);
}

void Synchronize()
{
    const CFPreferencesMBS prefs;
    // SynchronizeBRX logs its own failure, so a success on the second try still leaves one line in
    // the log, and two failures leave two.
    if (SynchronizeBRX(prefs, kApplicationDomain, false, true)) return;
    // The standard user defaults are the same domain here: one more try before
    // giving up.
    if (prefs.Synchronize(kApplicationDomain, CFPreferencesMBS::kCFPreferencesCurrentUser(),
                          CFPreferencesMBS::kCFPreferencesAnyHost()))
        return;
    SystemLog::WriteSystemLog(
        QStringLiteral("NSUserDefaultsMBS: Failed to synchronize preferences between RAM and disk."));
}

QString GetPrefsStrValue(const QString& key)
{
    if (!HasInitialized()) return QString();
    const Variant stored = AppGetKeyBRX(CFPreferencesMBS(), kApplicationDomain, key);
    if (!stored.IsNil()) return stored.StringValue();
    return DefaultOf(key).StringValue();
}

bool GetPrefsBoolValue(const QString& key, const QString& domain)
{
    if (!HasInitialized()) return false;
    const Variant stored = AppGetKeyBRX(CFPreferencesMBS(), DomainOrOwn(domain), key);
    // Only nil falls through to the default: a stored false wins over a default of true.
    if (!stored.IsNil()) return stored.BooleanValue();
    return DefaultOf(key).BooleanValue();
}

double GetPrefsNumberValue(const QString& key, const QString& domain)
{
    if (!HasInitialized()) return 0.0;
    const Variant stored = AppGetKeyBRX(CFPreferencesMBS(), DomainOrOwn(domain), key);
    // Tests whether a number came back, not its value, so a stored 0 is returned. Unlike the text
    // and bool getters, this one also uses the default when something is stored that has no
    // numeric reading.
    if (const std::optional<double> number = stored.NumericValue()) return *number;
    return DefaultOf(key).DoubleValue();
}

QByteArray GetPrefsBinaryValue(const QString& key)
{
    if (!HasInitialized()) return QByteArray();
    Variant value = AppGetKeyBRX(CFPreferencesMBS(), kApplicationDomain, key);
    // The default takes the value's place before the kind is checked, so a default registered as
    // text also comes back as UTF-8 bytes.
    if (value.IsNil()) value = DefaultOf(key);
    if (value.GetObjectKind() == Variant::ObjectKind::MemoryBlock) return value.MemoryBlockValue();
    return value.StringValue().toUtf8();
}

std::optional<Dictionary> GetPrefsDictionaryValue(const QString& key)
{
    if (!HasInitialized()) return std::nullopt;
    const Variant stored = AppGetKeyBRX(CFPreferencesMBS(), kApplicationDomain, key);
    if (const Dictionary* dictionary = stored.DictionaryPtr()) return *dictionary;
    if (const Dictionary* dictionary = DefaultOf(key).DictionaryPtr()) return *dictionary;
    return std::nullopt;
}

void SetPrefsValue(const QString& key, const QString& value)
{
    // Empty text cannot hide a default: with a default of "abc", setting "" removes the key and
    // the next read gives "abc".
    if (value.isEmpty())
        AppRemoveKeyBRX(CFPreferencesMBS(), kApplicationDomain, key);
    else
        AppSetKeyBRX(CFPreferencesMBS(), kApplicationDomain, key, Variant(value));
}

// False is a value worth storing, so removal needs its own flag.
void SetPrefsValue(const QString& key, bool value, bool remove)
{
    if (remove)
        AppRemoveKeyBRX(CFPreferencesMBS(), kApplicationDomain, key);
    else
        AppSetKeyBRX(CFPreferencesMBS(), kApplicationDomain, key, Variant(value));
}

// Pass a real double: an int converts equally well to bool and to double, and the call would be
// ambiguous.
void SetPrefsValue(const QString& key, double value, bool remove)
{
    if (remove)
        AppRemoveKeyBRX(CFPreferencesMBS(), kApplicationDomain, key);
    else
        AppSetKeyBRX(CFPreferencesMBS(), kApplicationDomain, key, Variant(value));
}

void SetPrefsBinaryValue(const QString& key, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        AppRemoveKeyBRX(CFPreferencesMBS(), kApplicationDomain, key);
    else
        AppSetKeyBRX(CFPreferencesMBS(), kApplicationDomain, key, Variant::FromMemoryBlock(bytes));
}

void SetPrefsDictionaryValue(const QString& key, const std::optional<Dictionary>& value)
{
    // Presence decides, not size: an empty dictionary is stored, whereas empty text or bytes
    // remove their key.
    if (!value)
        AppRemoveKeyBRX(CFPreferencesMBS(), kApplicationDomain, key);
    else
        AppSetKeyBRX(CFPreferencesMBS(), kApplicationDomain, key, Variant(*value));
}

QString FWDictToNativeStr(const Dictionary& dictionary)
{
    return QString::fromUtf8(CoreFoundationExtension::ValueAsCFBRX(Variant(dictionary)).XML());
}

bool SynchronizeBRX(const CFPreferencesMBS& prefs, const QString& domain, bool anyUser, bool anyHost)
{
    const QString application = domain.isEmpty() ? CFPreferencesMBS::kCFPreferencesAnyApplication() : domain;
    const QString user =
        anyUser ? CFPreferencesMBS::kCFPreferencesAnyUser() : CFPreferencesMBS::kCFPreferencesCurrentUser();
    const QString host =
        anyHost ? CFPreferencesMBS::kCFPreferencesAnyHost() : CFPreferencesMBS::kCFPreferencesCurrentHost();
    // A failure does not discard queued changes: the store keeps them waiting, answers reads from
    // them and tries them again at the domain's next synchronisation.
    if (prefs.Synchronize(application, user, host)) return true;
    SystemLog::WriteSystemLog(
        QStringLiteral("CFPreferencesMBS: Failed to synchronize preferences between RAM and disk."));
    return false;
}

bool AppHasKeyBRX(const CFPreferencesMBS& prefs, const QString& domain, const QString& key)
{
    // Asks the store alone, so a key that has only a registered default counts as absent.
    return !prefs
                .CopyValue(key, domain, CFPreferencesMBS::kCFPreferencesCurrentUser(),
                           CFPreferencesMBS::kCFPreferencesAnyHost())
                .IsNil();
}

Variant AppGetKeyBRX(const CFPreferencesMBS& prefs, const QString& domain, const QString& key)
{
    const CFObject value = prefs.CopyValue(key, domain, CFPreferencesMBS::kCFPreferencesCurrentUser(),
                                           CFPreferencesMBS::kCFPreferencesAnyHost());
    if (value.IsNil()) return Variant();
    return CoreFoundationExtension::ValueAsFWBRX(value);
}

bool AppSetKeyBRX(const CFPreferencesMBS& prefs, const QString& domain, const QString& key, const Variant& value)
{
    prefs.SetValue(key, CoreFoundationExtension::ValueAsCFBRX(value), domain,
                   CFPreferencesMBS::kCFPreferencesCurrentUser(), CFPreferencesMBS::kCFPreferencesAnyHost());
    // Writes whatever is waiting in the domain, including changes left from an earlier failure, so
    // the result covers more than this key.
    return SynchronizeBRX(prefs, domain, false, true);
}

bool AppRemoveKeyBRX(const CFPreferencesMBS& prefs, const QString& domain, const QString& key)
{
    // The nil dictionary means nothing is set, only removed. If the domain has no file and nothing
    // else is waiting, the store creates none.
    prefs.SetMultiple(CFObject(), QStringList{key}, domain, CFPreferencesMBS::kCFPreferencesCurrentUser(),
                      CFPreferencesMBS::kCFPreferencesAnyHost());
    return SynchronizeBRX(prefs, domain, false, true);
}

}  // namespace CorePreferences
