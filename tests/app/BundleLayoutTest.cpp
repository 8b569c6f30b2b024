#include <gtest/gtest.h>
#include <plist/plist.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

QString contents()
{
    return QStringLiteral(PURGELANE_APP_DIR) + "/Contents";
}

std::string plistString(plist_t dict, const char* key)
{
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    char* s = nullptr;
    plist_get_string_val(node, &s);
    std::string out = s ? s : "";
    free(s);
    return out;
}

}  // namespace

TEST(BundleLayout, InfoPlistNamesTheApplication)
{
    QFile f(contents() + "/Info.plist");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    plist_t root = nullptr;
    plist_from_xml(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    ASSERT_NE(root, nullptr);
    std::unique_ptr<void, void (*)(plist_t)> guard(root, plist_free);
    EXPECT_EQ(plistString(root, "CFBundleIdentifier"), "com.brellix.Purgelane");
    EXPECT_EQ(plistString(root, "CFBundleName"), "Purgelane");
    EXPECT_EQ(plistString(root, "CFBundleExecutable"), "Purgelane");
    EXPECT_FALSE(plistString(root, "CFBundleShortVersionString").empty());
    EXPECT_TRUE(QFileInfo(contents() + "/MacOS/Purgelane").isExecutable());
}

TEST(BundleLayout, EveryInventoryEntryIsInstalledAtBothScales)
{
    QFile inv(contents() + "/Resources/ResourceInventory.txt");
    ASSERT_TRUE(inv.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList names = QString::fromUtf8(inv.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(names.isEmpty());
    EXPECT_TRUE(names.contains("picAppIcon.png"));
    EXPECT_TRUE(names.contains("picAppIcon@2x.png"));
    for (const QString& n : names) {
        QFileInfo fi(contents() + "/Resources/" + n);
        EXPECT_TRUE(fi.isFile() && fi.size() > 0) << n.toStdString();
    }
}
