/*
 * Checks four kinds of removal rule as data: their dictionary form, duplication, resolving,
 * descriptions and the catalogue of custom operations. One helper builds a rule of each kind with
 * non-default fields, and the first two tests send those rules through GetDictionary,
 * SetDictionary and the factory, which picks the class from a type number. Resolve puts its
 * results in a list held by pointer, so several checks compare list identity as well as contents.
 * The last test goes on to run found items, which needs the process-wide hooks installed first and
 * cleared at the end.
 */
#include <gtest/gtest.h>

#include "core/process/NSTaskBRX.h"
#include "rules/RemovalRules.h"
#include "rules/TR9RemItem_CustomOperation.h"
#include "rules/TR9RemItem_ExternalScript.h"
#include "rules/TR9RemItem_FolderItem.h"
#include "rules/TR9RemItem_PrefsKey.h"
#include "scan/ErrorMessageBRX.h"
#include "scan/RemovalRuleHooks.h"

namespace {

// A rule of each class with every field away from its default.
std::vector<TR9RemItemPtr> filledRules()
{
    auto folder = TR9RemItem_FolderItem::Create();
    folder->UNIXPathToClean = "Library/Caches/com.example.*";
    // The default is -1, so 0 is a real change here; it stands for the home directory, as the
    // description cases show.
    folder->TopLevelDirectoryUID = 0;
    folder->IfResultIsFileEmptyOnly = true;
    auto prefs = TR9RemItem_PrefsKey::Create();
    prefs->Domain = "com.example.app";
    prefs->Key = "LastWindow";
    prefs->AsPath = true;
    auto script = TR9RemItem_ExternalScript::Create();
    script->CommandFileName = "clean.sh";
    script->RequiresRoot = true;
    auto operation = TR9RemItem_CustomOperation::Create();
    operation->CommandID = "SkypeVoiceMail";
    std::vector<TR9RemItemPtr> rules = {folder, prefs, script, operation};
    // These four fields belong to the base class, so they can be set through the base pointer for
    // every kind at once.
    for (const TR9RemItemPtr& rule : rules) {
        rule->HideFromAS = true;
        rule->RequiresDockRestart = true;
        rule->RequiresFinderRestart = true;
        rule->ResponsibleBundleID = "com.example.app";
    }
    // Each call builds new rules, so a test may resolve or reset them without affecting another
    // test.
    return rules;
}

}  // namespace

TEST(RemovalRuleModel, DictionaryRoundTripAndDuplicateKeepEveryField)
{
    for (const TR9RemItemPtr& rule : filledRules()) {
        // Taken before Resolve, so the comparison with the duplicate further down also shows that
        // resolving leaves no trace in the dictionary form.
        const Dictionary form = rule->GetDictionary();
        const int32_t type = form.Value("type").Int32Value();
        EXPECT_EQ(type, rule->GetType());
        const TR9RemItemPtr rebuilt = TR9RemItem::NewItemFromType(type);
        rebuilt->SetDictionary(form);
        // A field that SetDictionary failed to read would fall back to its default and differ
        // here, which works only while filledRules sets each field to something else. Set any new
        // field there too.
        EXPECT_TRUE(rebuilt->GetDictionary() == form) << type;
        EXPECT_EQ(rebuilt->GetDescription(), rule->GetDescription());

        // Resolving first gives the rule a chance to hold found items, so the empty list expected
        // of the duplicate means that they are not copied.
        rule->Resolve();
        const TR9RemItemPtr duplicate = rule->GetDuplicate();
        EXPECT_EQ(duplicate->GetType(), type);
        EXPECT_TRUE(duplicate->GetDictionary() == form) << type;
        EXPECT_TRUE(duplicate->FoundItems->empty());
        // Compares the pointers, not the contents. With a shared list, resolving one rule would
        // empty the results of the other.
        EXPECT_NE(duplicate->FoundItems, rule->FoundItems);
    }
}

TEST(RemovalRuleModel, EmptyDictionaryResetsAndTypeIsDecidedByTheClass)
{
    for (const TR9RemItemPtr& rule : filledRules()) {
        const int32_t type = rule->GetType();
        Dictionary empty;
        empty.SetValue("type", 2);  // disagrees with the class: ignored
        rule->SetDictionary(empty);
        EXPECT_EQ(rule->GetType(), type);
        EXPECT_FALSE(rule->HideFromAS);
        EXPECT_FALSE(rule->RequiresDockRestart);
        EXPECT_FALSE(rule->RequiresFinderRestart);
        EXPECT_TRUE(rule->ResponsibleBundleID.isEmpty());
        // A key missing from the dictionary resets its field to the default instead of leaving the
        // old value, so the rule ends up equal to a new one of its type.
        EXPECT_TRUE(rule->GetDictionary() == TR9RemItem::NewItemFromType(type)->GetDictionary()) << type;
    }
    auto folder = TR9RemItem_FolderItem::Create();
    EXPECT_EQ(folder->TopLevelDirectoryUID, -1);
    // A dictionary that has a path but no directory must still give -1; a fallback to 0 would turn
    // the path into one under the home directory.
    folder->SetDictionary(Dictionary{{"path_bits", "x"}});
    EXPECT_EQ(folder->TopLevelDirectoryUID, -1);
    EXPECT_FALSE(folder->IfResultIsFileEmptyOnly);
    auto prefs = TR9RemItem_PrefsKey::Create();
    prefs->SetDictionary(Dictionary{{"domain", "com.example"}});
    EXPECT_TRUE(prefs->Key.isEmpty());
    EXPECT_FALSE(prefs->AsPath);
    // Only "domain" was supplied, yet all eight keys are written: empty and default values are
    // stored too, not left out.
    EXPECT_EQ(prefs->GetDictionary().Count(), 8);  // three of its own, five of the base
}

TEST(RemovalRuleModel, ResolveReplacesTheSharedList)
{
    auto rule = TR9RemItem_CustomOperation::Create();
    rule->CommandID = "FinderServers";
    rule->Resolve();
    // Copies the pointer, not the items, so the old list stays reachable after the rule has moved
    // on to another.
    const TRFoundItemList first = rule->FoundItems;
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ(first->front()->Type, 3);
    EXPECT_EQ(first->front()->SourceCustomCommandUID, "FinderServers");
    // The second Resolve empties the old list and gives the rule a new one. Whoever kept the old
    // pointer sees no stale items, and the count stays at 1 instead of growing to 2.
    rule->Resolve();
    EXPECT_TRUE(first->empty());
    EXPECT_NE(rule->FoundItems, first);
    EXPECT_EQ(rule->FoundItems->size(), 1u);
}

TEST(RemovalRuleModel, TypeNamesIconsAndFactory)
{
    // The position in this list is the type number, so the order matters.
    const QStringList names = {"FolderItem", "Core Prefs", "External Script", "Custom Cmd"};
    for (int type = 0; type < 4; ++type) {
        EXPECT_EQ(TR9RemItem::Type2English(type), names[type]);
        EXPECT_EQ(TR9RemItem::NewItemFromType(type)->GetType(), type);
    }
    // Numbers outside 0 to 3 give an empty name from the lookups, but the factory throws, having
    // no rule to return.
    EXPECT_TRUE(TR9RemItem::Type2English(4).isEmpty());
    EXPECT_TRUE(TR9RemItem::MiniIconName(-1).isEmpty());
    // The capital X here and the small x below are both part of the names, and the comparison is
    // case-sensitive.
    EXPECT_EQ(TR9RemItem::MiniIcon2xName(0), "imgMiniIconPath2X");
    EXPECT_EQ(TR9RemItem::MiniIcon2xName(3), "imgMiniIconCustomCommand2x");
    EXPECT_THROW(TR9RemItem::NewItemFromType(4), std::invalid_argument);
    EXPECT_THROW(TR9RemItem::NewItemFromType(-1), std::invalid_argument);
}

TEST(RemovalRuleModel, Descriptions)
{
    struct Case {
        TR9RemItemPtr rule;
        QString expected;
    };
    auto folder = [](int32_t id, const QString& path, bool empty) {
        auto r = TR9RemItem_FolderItem::Create();
        r->TopLevelDirectoryUID = id;
        r->UNIXPathToClean = path;
        r->IfResultIsFileEmptyOnly = empty;
        return r;
    };
    auto prefs = [](const QString& domain, const QString& key) {
        auto r = TR9RemItem_PrefsKey::Create();
        r->Domain = domain;
        r->Key = key;
        return r;
    };
    auto operation = [](const QString& id) {
        auto r = TR9RemItem_CustomOperation::Create();
        r->CommandID = id;
        return r;
    };
    auto script = TR9RemItem_ExternalScript::Create();
    script->CommandFileName = "clean.sh";
    script->RequiresRoot = true;
    const std::vector<Case> cases = {
        {folder(7, "private/tmp/x", true), "/private/tmp/x (Empty File: Yes)"},
        {folder(-1, "~/Library/x", false), "~/Library/x (Empty File: No)"},
        {folder(9, "x", false),
         QString("?").repeated(3) + " PathType: 9 " + QString("?").repeated(3) + "/x (Empty File: No)"},
        {folder(0, "x", false), QString::fromLocal8Bit(qgetenv("HOME")) + "/x (Empty File: No)"},
        {prefs("", ""), "(all domains) -> (all keys)"},
        {prefs("com.a", "k"), "com.a -> k"},
        {script, "clean.sh (Root: Yes)"},
        {TR9RemItem_ExternalScript::Create(), " (Root: No)"},
        {operation("Clipboard"), "Command: System Clipboard"},
        {operation("PurgeLocations"), "Command: "},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rule->GetDescription(), c.expected);
}

TEST(RemovalRuleModel, CatalogueOfOperations)
{
    const QStringList all = TR9RemItem_CustomOperation::GetAllOperations();
    // List equality includes the order, so adding or moving an operation means changing this list
    // as well.
    EXPECT_EQ(all,
              (QStringList{"Acrobat9", "ChromeFormValuesDB", "ChromeSiteIconsDB", "CaminoHistory", "Clipboard",
                           "FinderApplications", "FinderDocuments", "FinderServers", "FireFox3History",
                           "FireFox3InputHistory", "FireFox3SiteIcons", "MSOffice2008+2011Recent", "SkypeChatHistory",
                           "SkypeAccounts", "SkypeVoiceMail", "OperaFormValuesDB", "PurgeLocations"}));
    // Checks both directions: PurgeLocations has no English name, and every other operation has
    // one.
    for (const QString& id : all)
        EXPECT_EQ(TR9RemItem_CustomOperation::EnglishNameFromUID(id).isEmpty(), id == "PurgeLocations")
            << qPrintable(id);
    // The lookup ignores case, while an unknown or empty identifier gives an empty name.
    EXPECT_EQ(TR9RemItem_CustomOperation::EnglishNameFromUID("finderdocuments"), "Recent Documents");
    EXPECT_TRUE(TR9RemItem_CustomOperation::EnglishNameFromUID("").isEmpty());
    EXPECT_TRUE(TR9RemItem_CustomOperation::EnglishNameFromUID("NoSuchThing").isEmpty());
}

// The found items reach the rule classes through the hooks.
TEST(RemovalRuleModel, FoundItemsReachTheRulesThroughTheHooks)
{
    RemovalRules::InstallHooks();
    const RemovalRuleHooks::Operations installed = RemovalRuleHooks::Installed();
    EXPECT_TRUE(installed.CustomOperationExecute && installed.ExternalScriptExecute && installed.FolderItemExecute &&
                installed.PrefsKeyExecute && installed.EnglishNameFromUID && installed.FindExternalTool);

    auto operation = TR9RemItem_CustomOperation::Create();
    operation->CommandID = "NoSuchOperation";
    operation->Resolve();
    EXPECT_TRUE(operation->FoundItems->empty());
    // Built by hand, since resolving an unknown operation yields no found item to run.
    TRFoundItem unknown;
    unknown.Type = 3;
    unknown.SourceCustomCommandUID = "NoSuchOperation";
    std::vector<ErrorMessageBRX> records;
    // Starts as true so that the false expected below can only come from Execute.
    bool needsAdmin = true;
    // An unknown operation counts as done: it returns true and adds no record.
    EXPECT_TRUE(unknown.Execute(records, needsAdmin));
    EXPECT_FALSE(needsAdmin);
    EXPECT_TRUE(records.empty());

    operation->CommandID = "FinderDocuments";
    operation->Resolve();
    ASSERT_EQ(operation->FoundItems->size(), 1u);
    EXPECT_EQ(operation->FoundItems->front()->GetEnglishName(), "Run Tool \"Recent Documents\"");

    auto script = TR9RemItem_ExternalScript::Create();
    script->CommandFileName = "not-shipped.sh";
    script->Resolve();
    ASSERT_EQ(script->FoundItems->size(), 1u);  // resolving never looks for the script
    // Here the missing script does matter: running fails and adds one record. The list was still
    // empty before this call, so the count of 1 belongs to it alone.
    EXPECT_FALSE(script->FoundItems->front()->Execute(records, needsAdmin));
    EXPECT_EQ(records.size(), 1u);
    // The hooks are shared by the whole process; installing an empty set keeps them from carrying
    // over into tests that run later.
    RemovalRuleHooks::Install({});
}
