#pragma once
#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <optional>

// Text as bytes with the encoding it is declared in, or none. Text read from files,
// pipes, sockets and databases arrives like this; declaring an encoding changes no
// byte. UniversalExtension::EnsureUTF8EncodingBRX is the one repair into a QString.
class EncodedText {
public:
    using Encoding = QStringConverter::Encoding;

    EncodedText() = default;
    // Bytes of no declared encoding.
    explicit EncodedText(const QByteArray& bytes) : m_bytes(bytes) {}
    EncodedText(const QByteArray& bytes, Encoding declared) : m_bytes(bytes), m_encoding(declared) {}
    // A QString is text declared UTF-8.
    static EncodedText FromString(const QString& text) { return EncodedText(text.toUtf8(), Encoding::Utf8); }

    const QByteArray& Bytes() const { return m_bytes; }
    std::optional<Encoding> DeclaredEncoding() const { return m_encoding; }
    bool HasDeclaredEncoding() const { return m_encoding.has_value(); }
    // Declares (or with nullopt, undeclares) an encoding; the bytes stay as they are.
    void DefineEncoding(std::optional<Encoding> encoding) { m_encoding = encoding; }
    bool IsEmpty() const { return m_bytes.isEmpty(); }

private:
    QByteArray m_bytes;
    std::optional<Encoding> m_encoding;
};
