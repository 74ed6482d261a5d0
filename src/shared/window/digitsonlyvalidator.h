#pragma once

#include <QValidator>

#include <functional>

// For a text field that takes a plain count: every edit that would leave anything
// but the ASCII digits 0 to 9 in the field is refused with a beep, and the field
// keeps its previous text. Digits of other scripts, signs, blanks and separators
// are refused too; an empty field is fine.
class DigitsOnlyValidator : public QValidator
{
    Q_OBJECT
public:
    explicit DigitsOnlyValidator(QObject *parent = nullptr);

    // True for an empty text or one made of "1234567890" only; otherwise beeps and
    // answers false.
    bool isPartialStringValid(const QString &partialString) const;

    State validate(QString &input, int &pos) const override;

    // What sounds on a refused edit (QApplication::beep unless replaced).
    void setBeepForTesting(std::function<void()> beep) { beep_ = std::move(beep); }

private:
    std::function<void()> beep_;
};
