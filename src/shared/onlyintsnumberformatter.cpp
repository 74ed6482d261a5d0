/*
 * A validator that accepts only strings of ASCII digits and beeps at the first other character.
 */
#include "shared/onlyintsnumberformatter.h"

#include <QApplication>

OnlyIntsNumberFormatter::OnlyIntsNumberFormatter(QObject *parent)
    : QValidator(parent), beep_([] { QApplication::beep(); })
{
}

bool OnlyIntsNumberFormatter::isPartialStringValid(const QString &partialString) const
{
    // An empty string passes, so a field can be cleared; signs, separators and non-ASCII digits
    // are refused.
    for (const QChar c : partialString) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            if (beep_)
                beep_();
            return false;
        }
    }
    return true;
}

QValidator::State OnlyIntsNumberFormatter::validate(QString &input, int &) const
{
    return isPartialStringValid(input) ? Acceptable : Invalid;
}
