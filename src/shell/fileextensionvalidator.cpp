/*
 * Validates the note-extension field. Empty input is Intermediate, and input NoteFile accepts as a
 * plain extension is Acceptable. Anything else emits refused with the rejected text and is
 * Invalid.
 */
#include "shell/fileextensionvalidator.h"

#include "library/notefile/notefile.h"

FileExtensionValidator::FileExtensionValidator(QObject *parent) : QValidator(parent) {}

QValidator::State FileExtensionValidator::validate(QString &input, int &) const
{
    if (input.isEmpty())
        return Intermediate;
    if (NoteFile::isPlainExtension(input))
        return Acceptable;
    Q_EMIT refused(input);
    return Invalid;
}
