#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QTextDocument;

// Two views of one note: every change of either document is made in the other at
// once, as the same range edit, so that each view keeps its own caret and scroll
// and a change far from them moves neither. The owner's document is the one that
// is saved; `viewEdited` tells the owner that a change came from the view.
class TextMirror : public QObject
{
    Q_OBJECT

public:
    TextMirror(QTextDocument *owner, QTextDocument *view, QObject *parent = nullptr);
    ~TextMirror() override;

    QTextDocument *owner() const { return owner_; }
    void setViewEdited(std::function<void()> edited) { viewEdited_ = std::move(edited); }
    // Makes the view hold the owner's text, changing only what differs.
    void syncViewFromOwner();

    // The text of a document position for position (block breaks as "\n").
    static QString textOf(QTextDocument *document);

private:
    void forward(QTextDocument *from, QTextDocument *to, int position, int removed, int added);

    QPointer<QTextDocument> owner_;
    QPointer<QTextDocument> view_;
    std::function<void()> viewEdited_;
    bool busy_ = false;
};
