#pragma once

#include <QValidator>

#include <functional>

// For the note-extension field of the general pane: only ASCII letters and digits
// can be typed; any other character is refused, and the pane is told so that it
// can say why. An empty field is not yet an extension and is never stored.
class FileExtensionValidator : public QValidator
{
    Q_OBJECT
public:
    explicit FileExtensionValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

    // Called with the refused text whenever an edit is refused.
    void setRefusalHandler(std::function<void(const QString &)> handler)
    {
        refused_ = std::move(handler);
    }

private:
    std::function<void(const QString &)> refused_;
};
