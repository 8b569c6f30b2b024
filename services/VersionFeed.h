#pragma once
#include <QString>

// The maker's version feed, as the update check reads it: the first "purgelane"
// element below the root, with its version, download address and release notes
// (each its element's text; empty when missing). Reading touches no window but
// the XML reader's own alert for a text that is not XML, and only when asked to.
struct VersionFeed {
    // The reply was XML with a root element.
    bool parsed = false;
    // The root holds a "purgelane" element.
    bool productFound = false;
    QString version;
    QString macpath;
    QString releaseNotes;

    static VersionFeed Read(const QString& content, bool showParserError);
};
