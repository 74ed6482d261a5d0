#pragma once

// Lets test failures show Qt values as text rather than as bytes or addresses.
// Every test program's precompiled header includes this file, so GoogleTest finds
// these wherever it prints such a value (std::optional's printer prints its value
// through them too).

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"' << (text.isNull() ? " (null)" : "");
}

inline void PrintTo(QStringView text, std::ostream *out)
{
    *out << '"' << text.toString().toStdString() << '"' << (text.isNull() ? " (null)" : "");
}

// Bytes as the text they mostly are (a file's contents), other bytes escaped.
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            *out << '\\' << c;
        else if (c == '\n')
            *out << "\\n";
        else if (byte < 0x20 || byte == 0x7f)
            *out << "\\x"
                 << "0123456789abcdef"[byte >> 4] << "0123456789abcdef"[byte & 15];
        else
            *out << c;
    }
    *out << '"' << (bytes.isNull() ? " (null)" : "");
}

// A string literal compared with bytes or a QString is printed as its text, not as
// the address GoogleTest prints a C string as when it knows of no string type beside.
namespace testing::internal {
template <> class FormatForComparison<const char *, QByteArray>
{
public:
    static std::string Format(const char *value) { return ::testing::PrintToString(value); }
};
template <> class FormatForComparison<char *, QByteArray>
{
public:
    static std::string Format(char *value) { return ::testing::PrintToString(value); }
};
template <> class FormatForComparison<const char *, QString>
{
public:
    static std::string Format(const char *value) { return ::testing::PrintToString(value); }
};
template <> class FormatForComparison<char *, QString>
{
public:
    static std::string Format(char *value) { return ::testing::PrintToString(value); }
};
} // namespace testing::internal

// The converter tests are built without the GUI module.
#ifdef QT_GUI_LIB
#include <QFont>

inline void PrintTo(const QFont &font, std::ostream *out)
{
    *out << "QFont(" << font.toString().toStdString() << ')';
}
#endif
