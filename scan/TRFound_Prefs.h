#pragma once
#include <QString>

#include <memory>

// The preference-key record of a found item of Type 1: a key of a preference
// domain, or all keys of it, or a key of every application.
class TRFound_Prefs {
public:
    // The preference domain, or a file path when DomainIsPath; empty stands for all
    // applications.
    QString Domain;
    // The key; empty stands for every key of the domain.
    QString Key;
    bool DomainIsPath = false;
};
using TRFound_PrefsPtr = std::shared_ptr<TRFound_Prefs>;
