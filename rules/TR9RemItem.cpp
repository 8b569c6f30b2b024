/*
 * Implements what the removal rules share: conversion to and from a dictionary, type codes,
 * duplication and resolution into found items. The public methods wrap hooks of the rule class and
 * add the shared properties where needed. A rule is made for its type code, reset by Constructor,
 * filled by SetDictionary and then resolved. The codes 0 to 3 tie the factory, GetType, the
 * English names and the icon names together, so a new rule class needs an entry in each.
 */
#include "rules/TR9RemItem.h"

#include <stdexcept>

#include "rules/TR9RemItem_CustomOperation.h"
#include "rules/TR9RemItem_ExternalScript.h"
#include "rules/TR9RemItem_FolderItem.h"
#include "rules/TR9RemItem_PrefsKey.h"

void TR9RemItem::Constructor()
{
    // An empty dictionary makes each read fall back to its default. This runs after construction
    // because a base constructor could not reach the rule class's SetUniqueDictionary.
    SetDictionary(Dictionary());
}

QString TR9RemItem::GetDescription() const
{
    return GetUniqueDescription();
}

Dictionary TR9RemItem::GetDictionary() const
{
    Dictionary dictionary = GetUniqueDictionary();
    dictionary.SetValue(QStringLiteral("type"), GetType());
    dictionary.SetValue(QStringLiteral("hide_from_has"), HideFromAS);
    dictionary.SetValue(QStringLiteral("responsible_bundle_id"), ResponsibleBundleID);
    dictionary.SetValue(QStringLiteral("require_dock_restart"), RequiresDockRestart);
    dictionary.SetValue(QStringLiteral("require_finder_restart"), RequiresFinderRestart);
    return dictionary;
}

void TR9RemItem::SetDictionary(const Dictionary& dictionary)
{
    // A missing key puts the property back to its default, so a partial dictionary leaves no older
    // value in place. The type entry is not read: the class was fixed when the object was made.
    HideFromAS = BooleanFrom(dictionary, QStringLiteral("hide_from_has"));
    RequiresDockRestart = BooleanFrom(dictionary, QStringLiteral("require_dock_restart"));
    RequiresFinderRestart = BooleanFrom(dictionary, QStringLiteral("require_finder_restart"));
    ResponsibleBundleID = TextFrom(dictionary, QStringLiteral("responsible_bundle_id"));
    SetUniqueDictionary(dictionary);
}

int32_t TR9RemItem::GetType() const
{
    // The code comes from the object's real class, not from a stored field, and must match the
    // cases of NewItemFromType.
    if (dynamic_cast<const TR9RemItem_FolderItem*>(this)) return 0;
    if (dynamic_cast<const TR9RemItem_ExternalScript*>(this)) return 2;
    if (dynamic_cast<const TR9RemItem_PrefsKey*>(this)) return 1;
    if (dynamic_cast<const TR9RemItem_CustomOperation*>(this)) return 3;
    return -1;
}

TR9RemItemPtr TR9RemItem::GetDuplicate() const
{
    TR9RemItemPtr duplicate = GetUniqueDuplicate();
    duplicate->HideFromAS = HideFromAS;
    duplicate->RequiresDockRestart = RequiresDockRestart;
    duplicate->RequiresFinderRestart = RequiresFinderRestart;
    duplicate->ResponsibleBundleID = ResponsibleBundleID;
    return duplicate;
}

void TR9RemItem::Resolve()
{
    // Clearing first empties the list that others still hold. The new results go into a fresh
    // vector they do not see; if ResolveUnique throws, the emptied list stays in place.
    if (FoundItems) FoundItems->clear();
    FoundItems = std::make_shared<std::vector<TRFoundItemPtr>>(ResolveUnique());
}

TR9RemItemPtr TR9RemItem::NewItemFromType(int32_t type)
{
    switch (type) {
        case 0:
            return TR9RemItem_FolderItem::Create();
        case 1:
            return TR9RemItem_PrefsKey::Create();
        case 2:
            return TR9RemItem_ExternalScript::Create();
        case 3:
            return TR9RemItem_CustomOperation::Create();
        default:
            throw std::invalid_argument("Unsupported format: no removal rule has the type " + std::to_string(type));
    }
}

QString TR9RemItem::Type2English(int32_t type)
{
    switch (type) {
        case 0:
            return QStringLiteral("FolderItem");
        case 1:
            return QStringLiteral("Core Prefs");
        case 2:
            return QStringLiteral("External Script");
        case 3:
            return QStringLiteral("Custom Cmd");
        default:
            return QString();
    }
}

QString TR9RemItem::MiniIconName(int32_t type)
{
    switch (type) {
        case 0:
            return QStringLiteral("imgMiniIconPath");
        case 1:
            return QStringLiteral("imgMiniIconPrefs");
        case 2:
            return QStringLiteral("imgMiniIconExternalScript");
        case 3:
            return QStringLiteral("imgMiniIconCustomCommand");
        default:
            return QString();
    }
}

QString TR9RemItem::MiniIcon2xName(int32_t type)
{
    // The path icon's double-size picture is spelled with a capital X.
    if (type == 0) return QStringLiteral("imgMiniIconPath2X");
    // Type 1 gives imgMiniIconPrefs2x; an unknown code gives an empty name rather than a bare 2x.
    const QString name = MiniIconName(type);
    return name.isEmpty() ? QString() : name + QStringLiteral("2x");
}

QString TR9RemItem::TextFrom(const Dictionary& dictionary, const QString& key, const QString& fallback)
{
    if (!dictionary.HasKey(key)) return fallback;
    return dictionary.Value(key).StringValue();
}

bool TR9RemItem::BooleanFrom(const Dictionary& dictionary, const QString& key, bool fallback)
{
    if (!dictionary.HasKey(key)) return fallback;
    return dictionary.Value(key).BooleanValue();
}

int32_t TR9RemItem::IntegerFrom(const Dictionary& dictionary, const QString& key, int32_t fallback)
{
    if (!dictionary.HasKey(key)) return fallback;
    return dictionary.Value(key).Int32Value();
}
