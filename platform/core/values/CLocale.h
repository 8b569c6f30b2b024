#pragma once
#include <locale.h>
#include <clocale>
#include <cstring>
#include <string>

// The C library converts numbers (strtod, atof, printf) and words its error texts by
// the locale the program runs in, and a Qt program runs in the user's from the moment
// its application object exists: in German "0.5" reads as 0 and EACCES reads "Keine
// Berechtigung". Numbers that are data, and texts that code reads for words, go
// through the C locale instead, whatever the user's is. Only the C library: no Qt, so
// the small tools can use it too.
namespace CLocale {

// The C locale as a locale object, made once and kept for the life of the process.
inline locale_t Handle()
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// While it lives, the calling thread (and only it) converts in the C locale: for code
// we do not own that converts with the C library (libplist's XML reader).
class Scope {
public:
    Scope() : m_previous(Handle() ? ::uselocale(Handle()) : static_cast<locale_t>(0)) {}
    ~Scope()
    {
        if (m_previous) ::uselocale(m_previous);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    locale_t m_previous;
};

// The error's text as the C locale words it ("Permission denied"), for messages that
// other code reads for words.
inline std::string ErrorText(int error)
{
    const locale_t c = Handle();
    return c ? std::string(::strerror_l(error, c)) : std::string(std::strerror(error));
}

// For a program with an application object, right after making it and before any
// other thread: the application object has taken the user's locale for everything,
// and the libraries below us convert numbers with the C library. What the user reads
// is formatted by Qt's own locale, which this leaves alone.
inline void KeepNumbersInCLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace CLocale
