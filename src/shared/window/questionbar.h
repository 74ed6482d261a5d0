#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;

// A question asked inside a window, in a bar above its text, for the questions that
// come up while the user may be typing (a note changed by another program). The
// user answers when ready and every key goes on into the text meanwhile: no button
// takes the focus, and none is pressed by Return, Space or Escape. The suggested
// answer is only drawn as the default.
class QuestionBar : public QFrame
{
    Q_OBJECT

public:
    struct Question
    {
        QString title;
        QString message;
        QStringList buttons;
        int suggested = -1; // index into `buttons`, -1 for none
    };

    explicit QuestionBar(QWidget *parent = nullptr);
    ~QuestionBar() override;

    // Shows the question (replacing one shown).
    void ask(const Question &question);
    // Hides the bar without an answer.
    void dismiss();
    bool isAsking() const { return asking_; }
    Question question() const { return question_; }
    QList<QPushButton *> buttons() const { return buttons_; }

Q_SIGNALS:
    // The user pressed the button at `index`; the bar is hidden already.
    void answered(int index);

private:
    QLabel *title_ = nullptr;
    QLabel *message_ = nullptr;
    QWidget *buttonRow_ = nullptr;
    QList<QPushButton *> buttons_;
    Question question_;
    bool asking_ = false;
};
