#include "shared/window/questionbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QuestionBar::QuestionBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("QuestionBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Clicking the bar must not take the keyboard from the text either.
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    title_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setWordWrap(true);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    // Questions quote names from outside (notes' titles, web pages, paths): what
    // looks like markup in them is shown as written.
    title_->setTextFormat(Qt::PlainText);
    message_->setTextFormat(Qt::PlainText);
    buttonRow_ = new QWidget(this);
    auto *row = new QHBoxLayout(buttonRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    layout->addWidget(title_);
    layout->addWidget(message_);
    layout->addWidget(buttonRow_);
    hide();
}

QuestionBar::~QuestionBar() = default;

void QuestionBar::ask(const Question &question)
{
    // An answer may ask the next question from inside the pressed button's signal.
    for (QPushButton *button : std::as_const(buttons_)) {
        button->hide();
        button->deleteLater();
    }
    buttons_.clear();
    question_ = question;
    title_->setText(question.title);
    message_->setText(question.message);
    auto *row = static_cast<QHBoxLayout *>(buttonRow_->layout());
    for (int i = 0; i < question.buttons.size(); ++i) {
        // A button title's "&" is a character, never a mnemonic a key could press.
        QString label = question.buttons.at(i);
        label.replace(QLatin1Char('&'), QLatin1String("&&"));
        auto *button = new QPushButton(label, buttonRow_);
        button->setObjectName(QStringLiteral("QuestionBarButton%1").arg(i));
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        // Outside a dialog the default button is only drawn as such.
        button->setDefault(i == question.suggested);
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (!asking_)
                return;
            dismiss();
            Q_EMIT answered(i);
        });
        row->addWidget(button);
        buttons_.append(button);
    }
    asking_ = true;
    show();
}

void QuestionBar::dismiss()
{
    asking_ = false;
    hide();
}
