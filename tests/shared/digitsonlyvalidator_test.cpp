/*
 * Checks that the digits-only validator accepts a string only if it is made entirely of the ASCII
 * digits 0 to 9, and that it beeps once for each refusal. It also checks that a line edit using
 * the validator keeps its old text when a typed key or an inserted string is refused.
 */
#include "shared/window/digitsonlyvalidator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {
// Holds a validator whose beep is redirected into a counter, so a test can count refusals without
// sounding the real beep.
struct Formatter
{
    DigitsOnlyValidator formatter;
    int beeps = 0;
    Formatter()
    {
        // Each case builds a fresh Formatter, so beeps starts at zero for every string checked.
        formatter.setBeepForTesting([this] { ++beeps; });
    }
};

void type(QLineEdit &field, const QString &keys)
{
    for (const QChar key : keys) {
        // Each character goes as its own key press that carries only text, so the field grows one
        // character at a time, as if typed.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(key));
        QApplication::sendEvent(&field, &press);
    }
}
} // namespace

TEST(DigitsOnlyValidator, TakesOnlyAsciiDigits)
{
    struct Case
    {
        QString text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"12", true},
        {"1234567890", true},
        {"007", true},
        {"12a", false},
        {"a12", false},
        {"1 000", false},
        {"1,000", false},
        {"1.5", false},
        {"-1", false},
        {"+1", false},
        {" 12", false},
        {QString::fromUtf8("١٢"), false},   // Arabic-Indic digits
        {QString::fromUtf8("１２"), false}, // full-width digits
        {QString::fromUtf8("²"), false},
    };
    for (const Case &c : cases) {
        Formatter f;
        EXPECT_EQ(f.formatter.isPartialStringValid(c.text), c.valid) << c.text.toStdString();
        // A refused string beeps exactly once, and an accepted one never beeps.
        EXPECT_EQ(f.beeps, c.valid ? 0 : 1) << c.text.toStdString();
        QString text = c.text;
        int position = int(text.size());
        EXPECT_EQ(f.formatter.validate(text, position),
                  c.valid ? QValidator::Acceptable : QValidator::Invalid);
        // validate refuses the text without changing it, so no characters are stripped from it.
        EXPECT_EQ(text, c.text);
    }
}

TEST(DigitsOnlyValidator, FieldKeepsItsTextWhenAnEditIsRefused)
{
    QLineEdit field;
    Formatter f;
    field.setValidator(&f.formatter);
    type(field, "12");
    EXPECT_EQ(field.text(), "12");
    type(field, "x");
    EXPECT_EQ(field.text(), "12");
    EXPECT_EQ(f.beeps, 1);
    field.selectAll();
    field.backspace();
    EXPECT_EQ(field.text(), "");
    // A pasted string with a space is refused whole: none of its digits are kept, and the refusal
    // is the second beep.
    field.insert("1 000");
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(f.beeps, 2);
}
