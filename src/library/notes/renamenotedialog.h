#pragma once

#include <QDialog>

#include <functional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that asks for a note's new title: the current file name above a field
// with the title, a line that says why a title cannot be taken, and OK and Cancel.
// OK is enabled only for a title the judge accepts; the judge is asked at every
// change of the field.
class RenameNoteDialog : public QDialog
{
    Q_OBJECT

public:
    // What the judge says of a title: whether it can be taken and, when not, what to
    // tell the user (empty: nothing to say, as for an empty field).
    struct Verdict
    {
        bool acceptable = false;
        QString message;
    };
    using Judge = std::function<Verdict(const QString &title)>;

    RenameNoteDialog(const QString &fileName, const QString &title, Judge verdictFor,
                     QWidget *parent = nullptr);

    QString fileName() const { return fileName_; }
    QString newTitle() const;

    QPushButton *okButton() const;

private:
    void judge();

    QString fileName_;
    Judge judge_;
    QLineEdit *field_ = nullptr;
    QLabel *fileLabel_ = nullptr;
    QLabel *message_ = nullptr;
    QDialogButtonBox *buttons_ = nullptr;
    bool edited_ = false;
};
