#pragma once

#include <QDateTime>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The sheet that writes a new quick note (with the time, which the user may
// change, and today's day, weekday and month) or edits the text of one.
class QuickNoteSheet : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Add, Edit };

    QuickNoteSheet(Mode mode, QWidget *parent = nullptr);

    // Fills the time and date fields from `moment` (Add only).
    void setMoment(const QDateTime &moment);
    void setText(const QString &text);

    QString time() const;
    QString text() const;

    QPlainTextEdit *textView() const { return text_; }

private:
    Mode mode_;
    QLineEdit *time_ = nullptr;
    QLabel *dayOfMonth_ = nullptr;
    QLabel *weekday_ = nullptr;
    QLabel *month_ = nullptr;
    QPlainTextEdit *text_ = nullptr;
};
