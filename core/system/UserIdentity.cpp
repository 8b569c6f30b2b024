/*
 * Finds the current user's name and e-mail address by asking sources in turn and taking the first
 * usable answer. The contacts database in the home folder comes first for both. The name then
 * falls back to SystemUserName, which reads the account record unless another source is installed;
 * the address falls back to two preference domains. A source that is missing or fails counts as
 * having nothing, so callers see failures only as empty text. The installed name source is shared
 * state behind a mutex.
 */
#include "core/system/UserIdentity.h"

#include <pwd.h>
#include <unistd.h>

#include <mutex>
#include <optional>

#include "core/convert/CoreFoundationExtension.h"
#include "core/files/FolderItemExtension.h"
#include "core/prefs/CFPreferencesMBS.h"
#include "core/system/ExtensionDatabase.h"
#include "platform/core/db/SQLiteDatabase.h"
#include "platform/core/fs/FolderItem.h"

namespace GlobalMethods {

namespace {

std::mutex g_sourceMutex;
std::function<QString()> g_userNameSource;

QString accountRecordName()
{
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no size to report, hence the fixed fallback.
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384u, '\0');
    passwd record{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no record, so both are tested. The
    // strings of the record point into buffer, which must outlive their use below.
    if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) != 0 || !found) return QString();
    // The comment field's first part is the full name, as the account record shows it.
    const QString full = QString::fromUtf8(found->pw_gecos ? found->pw_gecos : "").section(QLatin1Char(','), 0, 0);
    // A field of "Full Name,Room 2" gives "Full Name"; one of ",Room 2" has an empty first part
    // and gives the login name instead.
    if (!full.trimmed().isEmpty()) return full.trimmed();
    return QString::fromUtf8(found->pw_name ? found->pw_name : "");
}

// The contacts database, read only; nothing when it is missing or does not open.
bool openContacts(SQLiteDatabase& db)
{
    const FolderItem library = FolderItemExtension::GetSubFolderItem(FolderItemExtension::HomeFolder(), {"Library"});
    if (!library) return false;
    const FolderItem file = FolderItemExtension::GetSubFolderItem(
        library, {"Application Support", "AddressBook", "AddressBook-v22.abcddb"});
    if (!file) return false;
    return db.Connect(file.path(), /*readOnly=*/true);
}

// The pointer leads into row, so it is valid only as long as the row is.
const DatabaseField* column(const DatabaseRow& row, const char* name)
{
    for (const DatabaseField& f : row)
        if (f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

// Null, blob and text that is not a number all give 0.
qint32 asInt32(const DatabaseField& f)
{
    switch (f.kind) {
        case DatabaseField::Kind::Integer:
            return static_cast<qint32>(f.integer);
        case DatabaseField::Kind::Real:
            return static_cast<qint32>(f.real);
        case DatabaseField::Kind::Text:
            return f.bytes.trimmed().toInt();
        default:
            return 0;
    }
}

// The user's own cards; nothing when the database is missing, does not open or
// the select fails.
std::optional<RecordSet> ownCards(SQLiteDatabase& db)
{
    if (!openContacts(db)) return std::nullopt;
    return db.SQLSelect(QStringLiteral("select * from ZABCDRECORD WHERE ZSOURCEWHERECONTACTISME = 1"));
}

QString nameFromContacts()
{
    SQLiteDatabase db;
    const auto cards = ownCards(db);
    if (!cards) return QString();
    for (const DatabaseRow& row : cards->rows) {
        QString first, last, organisation;
        bool company = false;
        for (const DatabaseField& f : row) {
            const QString n = f.name.toUpper();
            if (n == QLatin1String("ZFIRSTNAME"))
                first = ExtensionDatabase::StringValueBRX(f);
            else if (n == QLatin1String("ZLASTNAME"))
                last = ExtensionDatabase::StringValueBRX(f);
            else if (n == QLatin1String("ZORGANIZATION"))
                organisation = ExtensionDatabase::StringValueBRX(f);
            else if (n == QLatin1String("ZDISPLAYFLAGS"))
                company = asInt32(f) == 1;
        }
        // A company card gives its organisation, any other card its first and last name joined by
        // a space, or whichever of the two is filled. A card lacking what its type needs is passed
        // over for the next one.
        if (company && !organisation.isEmpty()) return organisation;
        if (!company && (!first.isEmpty() || !last.isEmpty())) {
            QStringList parts;
            if (!first.isEmpty()) parts << first;
            if (!last.isEmpty()) parts << last;
            return parts.join(QLatin1Char(' '));
        }
    }
    return QString();
}

// The first address that is not empty wins, card by card. Neither select asks for an order, so the
// order in which SQLite returns the rows decides.
QString addressFromContacts()
{
    SQLiteDatabase db;
    const auto cards = ownCards(db);
    if (!cards) return QString();
    for (const DatabaseRow& row : cards->rows) {
        const DatabaseField* key = column(row, "Z_PK");
        if (!key) continue;
        const auto addresses =
            db.SQLSelect(QStringLiteral("select * from ZABCDEMAILADDRESS WHERE ZOWNER = ?"), {asInt32(*key)});
        if (!addresses) continue;
        for (const DatabaseRow& a : addresses->rows) {
            const DatabaseField* address = column(a, "ZADDRESS");
            if (!address) continue;
            const QString text = ExtensionDatabase::StringValueBRX(*address);
            if (!text.isEmpty()) return text;
        }
    }
    return QString();
}

}  // namespace

QString SystemUserName()
{
    std::function<QString()> source;
    {
        // The source is copied under the lock and called after its release, so a slow source
        // blocks nobody and one that calls SetSystemUserNameSource does not deadlock.
        std::lock_guard lock(g_sourceMutex);
        source = g_userNameSource;
    }
    return source ? source() : accountRecordName();
}

// An empty function brings the account record back into use.
void SetSystemUserNameSource(std::function<QString()> source)
{
    std::lock_guard lock(g_sourceMutex);
    g_userNameSource = std::move(source);
}

QString GetUserNameWithoutApproval()
{
    const QString fromContacts = nameFromContacts();
    if (!fromContacts.isEmpty()) return fromContacts;
    const QString system = SystemUserName();
    if (!system.isEmpty()) return system;
    // There is no system address book on this platform: that source has nothing.
    return QString();
}

QString GetUserEMailWithoutApproval()
{
    const QString fromContacts = addressFromContacts();
    if (!fromContacts.isEmpty()) return fromContacts;

    const CFPreferencesMBS prefs;
    const QString user = CFPreferencesMBS::kCFPreferencesCurrentUser();
    const QString host = CFPreferencesMBS::kCFPreferencesAnyHost();

    const CFObject appleID =
        prefs.CopyValue(QStringLiteral("AppleID"), QStringLiteral("com.apple.storeagent"), user, host);
    // A stored value ends the search here whatever its text, unlike the contacts step, which moves
    // on when the text is empty.
    if (!appleID.IsNil()) return CoreFoundationExtension::ToStringBRX(appleID, QString(), false, false);

    const CFObject accounts =
        prefs.CopyValue(QStringLiteral("Accounts"), QStringLiteral("MobileMeAccounts"), user, host);
    // The first dictionary with an AccountID wins; entries of another kind are skipped.
    if (accounts.GetKind() == CFObject::Kind::Array) {
        for (int i = 0; i < accounts.Count(); ++i) {
            const CFObject entry = accounts.ItemAt(i);
            if (entry.GetKind() != CFObject::Kind::Dictionary) continue;
            const CFObject id = entry.Value(QStringLiteral("AccountID"));
            if (!id.IsNil()) return CoreFoundationExtension::ToStringBRX(id, QString(), false, false);
        }
    }
    // No system address book here: its home, work and other addresses are all empty.
    return QString();
}

// The list has two entries, the name at index 0 and the address at 1, and either is empty when no
// source had it.
QStringList GetUserInfo()
{
    QStringList info{QString(), QString()};
    info[0] = GetUserNameWithoutApproval();
    info[1] = GetUserEMailWithoutApproval();
    return info;
}

}  // namespace GlobalMethods
