/*
 * Checks where the user's name and mail address come from: a contacts database, the preference
 * domains of the store and cloud accounts, and the system user name. A test lays out these sources
 * in the temporary home held by the fixture, calls a lookup function and compares the text it
 * gives. The system name is read through a callback into the fixture, so a test sets the member
 * before the lookup. The sources have a fixed order, and the tests fill a later one to show that
 * an earlier one wins.
 */
#include <gtest/gtest.h>
#include <QDir>

#include "core/prefs/CFPreferencesMBS.h"
#include "core/system/UserIdentity.h"
#include "platform/core/db/SQLiteDatabase.h"
#include "platform/core/values/SystemLog.h"
#include "tests/fixtures/TempHome.h"

using namespace GlobalMethods;

namespace {

// One contacts row, with the fields bound in the order of the table's columns. The texts are
// QVariant so that a case can tell a missing value from an empty one.
struct Card {
    int pk;
    int isMe;
    QVariant first, last, organisation;
    int displayFlags;
};

class UserIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback reads the member at each call, so a later assignment counts. It holds a
        // pointer to this fixture, which is why TearDown has to clear it.
        SetSystemUserNameSource([this] { return m_systemName; });
    }
    void TearDown() override { SetSystemUserNameSource(nullptr); }

    // Makes the contacts database of the fixture home with the given cards and
    // (owner, address) rows.
    void makeContacts(const std::vector<Card>& cards, const std::vector<std::pair<int, QVariant>>& addresses)
    {
        const QString dir = m_home.makeDir("Library/Application Support/AddressBook");
        SQLiteDatabase db;
        // A failed ASSERT leaves only this helper, not the test that called it. The tables must
        // not exist yet, so a test that calls this twice removes the folder in between.
        ASSERT_TRUE(db.CreateDatabaseFile(dir + "/AddressBook-v22.abcddb"));
        ASSERT_TRUE(
            db.SQLExecute("CREATE TABLE ZABCDRECORD (Z_PK INTEGER PRIMARY KEY, ZSOURCEWHERECONTACTISME "
                          "INTEGER, ZFIRSTNAME TEXT, ZLASTNAME TEXT, ZORGANIZATION TEXT, ZDISPLAYFLAGS INTEGER)"));
        ASSERT_TRUE(
            db.SQLExecute("CREATE TABLE ZABCDEMAILADDRESS (Z_PK INTEGER PRIMARY KEY, ZOWNER INTEGER, ZADDRESS TEXT)"));
        for (const Card& c : cards)
            ASSERT_TRUE(db.SQLExecute("INSERT INTO ZABCDRECORD VALUES (?, ?, ?, ?, ?, ?)",
                                      {c.pk, c.isMe, c.first, c.last, c.organisation, c.displayFlags}));
        // Z_PK is left out, so SQLite numbers the rows itself in the order they are given.
        for (const auto& [owner, address] : addresses)
            ASSERT_TRUE(
                db.SQLExecute("INSERT INTO ZABCDEMAILADDRESS (ZOWNER, ZADDRESS) VALUES (?, ?)", {owner, address}));
    }

    void setOtherDomain(const QString& domain, const QString& key, const CFObject& value)
    {
        CFPreferencesMBS prefs;
        const QString user = CFPreferencesMBS::kCFPreferencesCurrentUser();
        const QString host = CFPreferencesMBS::kCFPreferencesAnyHost();
        prefs.SetValue(key, value, domain, user, host);
        ASSERT_TRUE(prefs.Synchronize(domain, user, host));
    }

    fixtures::TempHome m_home;
    QString m_systemName;
};

const QVariant kNull;

}  // namespace

TEST_F(UserIdentityTest, NoSourceGivesTwoEmptyTexts)
{
    // QString compares null and empty as equal, so this accepts either for both entries.
    EXPECT_EQ(GetUserInfo(), (QStringList{QString(), QString()}));
}

TEST_F(UserIdentityTest, NameFromOwnCards)
{
    struct Case {
        const char* what;
        std::vector<Card> cards;
        const char* expected;
    } cases[] = {
        {"company card wins with its organisation", {{1, 1, "Ann", "Lee", "Acme Ltd", 1}}, "Acme Ltd"},
        {"company without organisation falls to next own card",
         {{1, 1, "Ann", "Lee", "", 1}, {2, 1, "Bob", kNull, kNull, 0}},
         "Bob"},
        {"last name only, no blank", {{1, 1, kNull, "Lee", kNull, 0}}, "Lee"},
        {"first and last joined", {{1, 1, "Ann", "Lee", "Acme", 0}}, "Ann Lee"},
        {"cards of others are not the user", {{1, 0, "Eve", "Other", kNull, 0}}, "System Name"},
        {"company with empty organisation and no other card", {{1, 1, "Ann", "Lee", kNull, 1}}, "System Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The home lasts for the whole test, not for one case; without this, CREATE TABLE would
        // meet the tables of the case before.
        QDir(m_home.path() + "/Library/Application Support/AddressBook").removeRecursively();
        makeContacts(c.cards, {});
        m_systemName = "System Name";
        EXPECT_EQ(GetUserNameWithoutApproval(), QString(c.expected));
    }
}

TEST_F(UserIdentityTest, AddressFromContactsThenStoreThenCloud)
{
    // The address of card 8 goes in first, so a lookup that ignored the owner would return Eve's.
    makeContacts({{7, 1, "Ann", "Lee", kNull, 0}, {8, 0, "Eve", kNull, kNull, 0}},
                 {{8, "eve@example.org"}, {7, ""}, {7, kNull}});
    // All the user's own addresses are empty: the store account comes next, and
    // once it answers, the cloud accounts are not asked.
    setOtherDomain("com.apple.storeagent", "AppleID", CFObject::NewString("ann@store.example"));
    CFObject accounts = CFObject::NewMutableArray();
    CFObject account = CFObject::NewMutableDictionary();
    account.Set("AccountID", CFObject::NewString("ann@cloud.example"));
    accounts.Append(account);
    setOtherDomain("MobileMeAccounts", "Accounts", accounts);
    EXPECT_EQ(GetUserEMailWithoutApproval(), QString("ann@store.example"));

    // A store value that is empty still ends the lookup.
    setOtherDomain("com.apple.storeagent", "AppleID", CFObject::NewString(""));
    EXPECT_EQ(GetUserEMailWithoutApproval(), QString());

    // A nil object counts as no store value at all, unlike the empty text above, so the lookup
    // goes on to the cloud account.
    setOtherDomain("com.apple.storeagent", "AppleID", CFObject());
    EXPECT_EQ(GetUserEMailWithoutApproval(), QString("ann@cloud.example"));

    QDir(m_home.path() + "/Library/Application Support/AddressBook").removeRecursively();
    // The empty first address is skipped and the next one in row order wins, although the cloud
    // account is still set.
    makeContacts({{7, 1, "Ann", "Lee", kNull, 0}}, {{7, ""}, {7, "ann@home.example"}, {7, "ann@second.example"}});
    EXPECT_EQ(GetUserInfo(), (QStringList{"Ann Lee", "ann@home.example"}));
}

TEST_F(UserIdentityTest, DatabaseThatDoesNotOpenContributesNothing)
{
    m_home.writeFile("Library/Application Support/AddressBook/AddressBook-v22.abcddb", "this is not a database");
    m_systemName = "System Name";
    SystemLog::Capture log;
    EXPECT_EQ(GetUserInfo(), (QStringList{"System Name", QString()}));
    EXPECT_TRUE(log.lines().isEmpty());
}
