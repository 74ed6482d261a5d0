/*
 * A find bar that stays hidden on its editor until open() shows it and puts the focus in its
 * field. Every search goes through findFrom, which asks the editor's document for the field's text
 * from a given position. When that search runs out, findFrom wraps once to the start, or to the
 * end when searching backwards. Typing, Return, Shift+Return (caught by the event filter) and the
 * arrow buttons each choose the starting point. Escape and the close button hide the bar and give
 * the focus back to the editor.
 */
#include "editor/editorfindbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>

EditorFindBar::EditorFindBar(QPlainTextEdit *editor) : QWidget(editor), editor_(editor)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    field_ = new QLineEdit(this);
    field_->setClearButtonEnabled(true);
    layout->addWidget(field_, 1);
    auto *previous = new QToolButton(this);
    previous->setArrowType(Qt::UpArrow);
    auto *next = new QToolButton(this);
    next->setArrowType(Qt::DownArrow);
    auto *close = new QToolButton(this);
    close->setText(QStringLiteral("×"));
    // The buttons take no focus, so clicking one leaves typing in the field.
    for (QToolButton *button : {previous, next, close})
        button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(close);
    setAutoFillBackground(true);
    hide();

    // Incremental: each change searches again from where the selection starts.
    connect(field_, &QLineEdit::textChanged, this,
            [this] { findFrom(editor_->textCursor().selectionStart(), false); });
    // Shift+Return searches backwards; the field would take it for a plain Return.
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::returnPressed, this, [this] { findNext(false); });
    connect(previous, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(next, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(close, &QToolButton::clicked, this, [this] {
        hide();
        editor_->setFocus();
        Q_EMIT closed();
    });
}

void EditorFindBar::open()
{
    show();
    raise();
    field_->setFocus();
    field_->selectAll();
}

void EditorFindBar::setSearchText(const QString &text)
{
    field_->setText(text);
}

bool EditorFindBar::findNext(bool backwards)
{
    const QTextCursor current = editor_->textCursor();
    // A forward search starts at the selection's end so the hit already selected is skipped: with
    // 10 to 15 selected, it starts at 15. Typing starts at the selection's start instead, so a
    // longer needle can grow the same hit.
    return findFrom(backwards ? current.selectionStart() : current.selectionEnd(), backwards);
}

bool EditorFindBar::findFrom(int position, bool backwards)
{
    const QString needle = field_->text();
    // An empty needle leaves the selection where it is.
    if (needle.isEmpty())
        return false;
    QTextDocument *document = editor_->document();
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor hit = document->find(needle, position, flags);
    if (hit.isNull()) {
        // A second search from the document's start, or its end, covers the part the first search
        // skipped. If that also finds nothing, there is no occurrence.
        QTextCursor wrap(document);
        wrap.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        hit = document->find(needle, wrap.position(), flags);
    }
    if (hit.isNull())
        return false;
    editor_->setTextCursor(hit);
    editor_->ensureCursorVisible();
    return true;
}

bool EditorFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ShiftModifier)) {
            findNext(true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditorFindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        editor_->setFocus();
        Q_EMIT closed();
        return;
    }
    // Keys the field leaves alone (Return after its search, Tab, arrows) must not
    // travel on to the editor behind the bar, where they would change the text.
    event->accept();
}
