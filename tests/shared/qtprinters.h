#pragma once

// Lets test failures show Qt values as text rather than as bytes or addresses.
// Every test program's precompiled header includes this file, so GoogleTest finds
// these wherever it prints such a value (std::optional's printer prints its value
// through them too).

#include <QString>
#include <QStringView>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"' << (text.isNull() ? " (null)" : "");
}

inline void PrintTo(QStringView text, std::ostream *out)
{
    *out << '"' << text.toString().toStdString() << '"' << (text.isNull() ? " (null)" : "");
}

// The converter tests are built without the GUI module.
#ifdef QT_GUI_LIB
#include <QFont>

inline void PrintTo(const QFont &font, std::ostream *out)
{
    *out << "QFont(" << font.toString().toStdString() << ')';
}
#endif
