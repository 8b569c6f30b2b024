#include "services/VersionFeed.h"

#include "core/xml/XMLData.h"

VersionFeed VersionFeed::Read(const QString& content, bool showParserError)
{
    VersionFeed feed;
    const XMLData reader = XMLData::CreateFromString(content, showParserError);
    feed.parsed = reader.Exists();
    if (!feed.parsed) return feed;
    const XMLData product = reader.GetXMLData(QStringLiteral("purgelane"));
    feed.productFound = product.Exists();
    if (!feed.productFound) return feed;
    feed.version = product.GetRawString(QStringLiteral("version"), QString());
    feed.macpath = product.GetRawString(QStringLiteral("macpath"), QString());
    feed.releaseNotes = product.GetRawString(QStringLiteral("releasenotes"), QString());
    return feed;
}
