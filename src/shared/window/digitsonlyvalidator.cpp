/*
 * Refuses any text holding a character outside ASCII 0 to 9, beeping through a replaceable
 * callback; validate() maps the check straight to Acceptable or Invalid, never Intermediate.
 */
#include "shared/window/digitsonlyvalidator.h"

#include <QApplication>

DigitsOnlyValidator::DigitsOnlyValidator(QObject *parent)
    : QValidator(parent), beep_([] { QApplication::beep(); })
{
}

bool DigitsOnlyValidator::isPartialStringValid(const QString &partialString) const
{
    for (const QChar c : partialString) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            // A test may set an empty callback, so an empty one is skipped.
            if (beep_)
                beep_();
            return false;
        }
    }
    return true;
}

QValidator::State DigitsOnlyValidator::validate(QString &input, int &) const
{
    return isPartialStringValid(input) ? Acceptable : Invalid;
}
