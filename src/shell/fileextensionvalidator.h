#pragma once

#include <QValidator>

// For the note-extension field of the general pane: only ASCII letters and digits
// can be typed; any other character is refused, and the pane is told (refused) so
// that it can say why. An empty field is not yet an extension and is never stored.
class FileExtensionValidator : public QValidator
{
    Q_OBJECT
public:
    explicit FileExtensionValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

Q_SIGNALS:
    // An edit was refused; `text` is what the field would have held.
    void refused(const QString &text) const;
};
