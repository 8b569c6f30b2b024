#pragma once
// The user's number settings while it lives: Qt's default locale (what the user reads
// is formatted by it) and, where such a locale is on this machine, a C library that
// writes "0,5". Values the scans compare or match must come out the same in each.
#include <QLocale>
#include <QString>

#include <vector>

#include "tests/fixtures/CommaLocale.h"

namespace scantest {

class UsersLocale {
public:
    explicit UsersLocale(const QLocale& locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    ~UsersLocale() { QLocale::setDefault(m_previous); }
    UsersLocale(const UsersLocale&) = delete;
    UsersLocale& operator=(const UsersLocale&) = delete;

private:
    QLocale m_previous;
    fixtures::CommaLocale m_cLibrary;
};

// English as the reference; German writes "10,9" and groups with "."; Arabic (Egypt)
// writes "10٫9" with its own decimal separator.
inline std::vector<QLocale> LocalesThatDifferInNumbers()
{
    return {QLocale::c(), QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Arabic, QLocale::Egypt)};
}

}  // namespace scantest
