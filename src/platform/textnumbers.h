#pragma once

#include <QString>

// Numbers read from the start of a text the lenient way stored settings, file
// attributes and save names expect: leading white space skipped, one optional
// sign, then digits up to the first other character. No number gives 0; a value
// beyond the type's range gives its nearest end.
namespace TextNumbers {
qint64 integerValue(const QString &text);
int intValue(const QString &text);
// Also takes a decimal point, an exponent, "inf" and "nan", in the C locale
// whatever the user's locale is.
double doubleValue(const QString &text);
} // namespace TextNumbers
