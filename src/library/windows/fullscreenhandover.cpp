#include "library/windows/fullscreenhandover.h"

#include "editor/changedspan.h"
#include "editor/fullscreeneditor.h"
#include "editor/fullscreenwindow.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "library/notes/shownnote.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/window/questionbar.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>

namespace {

QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("FullScreen"), QString::fromLatin1(key));
}

void collectShortcutActions(const QList<QAction *> &actions, QList<QAction *> &into)
{
    for (QAction *action : actions) {
        if (QMenu *menu = action->menu())
            collectShortcutActions(menu->actions(), into);
        else if (!action->shortcut().isEmpty() && action->shortcutContext() != Qt::WidgetShortcut &&
                 action->shortcutContext() != Qt::WidgetWithChildrenShortcut)
            into.append(action);
    }
}

} // namespace

FullScreenHandOver::FullScreenHandOver(UserDefaults &defaults, const Parts &parts, QObject *parent)
    : QObject(parent), defaults_(defaults), parts_(parts)
{
    if (parts_.toolbar) {
        button_ = new QToolButton;
        button_->setObjectName(QStringLiteral("toolbar_fullscreen"));
        button_->setText(text("TOOLBAR_FULLSCREEN"));
        button_->setToolTip(text("TOOLBAR_FULLSCREEN_TOOLTIP"));
        const int at = parts_.toolbarAnchor ? parts_.toolbar->indexOf(parts_.toolbarAnchor) : -1;
        parts_.toolbar->insertWidget(at, button_);
        connect(button_, &QToolButton::clicked, this, [this] { toggleFullScreenWritingMode(); });
    }
    if (parts_.window) {
        ResponderChain::addWindowResponder(parts_.window, this);
        parts_.window->installEventFilter(this);
    }
    if (parts_.editor) {
        // The editor's signal, not its document's: a long note comes in a document
        // of its own.
        connect(parts_.editor, &QPlainTextEdit::textChanged, this,
                &FullScreenHandOver::mainTextChanged);
    }
}

void FullScreenHandOver::settleQuestion()
{
    if (bar_)
        bar_->dismiss();
}

void FullScreenHandOver::showQuestion()
{
    FullScreenWindow *window = mode_ && mode_->isOpen() ? mode_->window() : nullptr;
    if (!window || !parts_.session || !parts_.session->isAsking())
        return;
    if (!bar_ || bar_->parentWidget() != window) {
        delete bar_.data();
        bar_ = new QuestionBar(window);
        connect(bar_, &QuestionBar::answered, parts_.session, &ShownNote::answerQuestion);
        // The keys typed after the answer go on into the full-screen text.
        connect(bar_, &QuestionBar::answered, this, [this] {
            if (!mode_ || !mode_->isOpen() || !mode_->editor())
                return;
            mode_->window()->activateWindow();
            mode_->editor()->setFocus(Qt::OtherFocusReason);
        });
        connect(window, &FullScreenWindow::resized, bar_, [this] { placeQuestionBar(); });
    }
    bar_->ask(parts_.session->question());
    placeQuestionBar();
    bar_->raise();
}

void FullScreenHandOver::placeQuestionBar()
{
    if (!bar_ || !bar_->parentWidget())
        return;
    const QRect area = bar_->parentWidget()->rect();
    const int width = std::min(720, std::max(200, area.width() - 40));
    bar_->setFixedWidth(width);
    bar_->adjustSize();
    bar_->move(area.x() + (area.width() - width) / 2, area.y() + 20);
}

FullScreenHandOver::~FullScreenHandOver()
{
    delete mode_.data();
}

bool FullScreenHandOver::holdsShownNote() const
{
    if (!parts_.session)
        return true;
    if (!hadNote_)
        return !parts_.session->hasNote();
    return parts_.session->hasNote() && parts_.session->folder() == folder_ &&
           parts_.session->fileName() == fileName_;
}

void FullScreenHandOver::toggleFullScreenWritingMode(QObject *)
{
    if (mode_ && mode_->isOpen()) {
        mode_->closeFullScreenOnDemand();
        return;
    }
    open();
}

void FullScreenHandOver::open()
{
    NoteEditor *editor = parts_.editor;
    if (!editor)
        return;
    // Every opening reads the settings afresh.
    delete mode_.data();
    mode_ = new FullScreenMode(defaults_, this);
    connect(mode_, &FullScreenMode::textHandedBack, this, &FullScreenHandOver::textHandedBack);

    hadNote_ = parts_.session && parts_.session->hasNote();
    folder_ = hadNote_ ? parts_.session->folder() : QString();
    fileName_ = hadNote_ ? parts_.session->fileName() : QString();
    // The whole text goes over, never the first screenful of a long note still
    // being put in (nor nothing, while its file is read); what the editor has not
    // announced yet is part of it.
    if (parts_.session)
        parts_.session->finishReading();
    editor->finishOpening();
    editor->postPendingTextChangedNotice();
    editorWasReadOnly_ = editor->isReadOnly();
    lastMainText_ = editor->string();

    mode_->showFullScreenOnDemand(lastMainText_, editor->selectedRange(), editor);
    editor->setReadOnly(true);
    if (FullScreenEditor *fullScreen = mode_->editor())
        connect(fullScreen, &FullScreenEditor::syncDue, this, &FullScreenHandOver::syncDue);
    if (FullScreenEditor *fullScreen = mode_->editor(); fullScreen && parts_.session) {
        // Text typed in full screen is saved a second after the typing stops, as in
        // the main editor: the save takes the text from the mode.
        connect(fullScreen->document(), &QTextDocument::contentsChanged, this, [this] {
            if (!editorWasReadOnly_ && mode_ && mode_->isOpen() && holdsShownNote() &&
                parts_.session->hasNote())
                parts_.session->textHasChangedAndShouldBeSaved();
        });
    }
    if (FullScreenWindow *window = mode_->window()) {
        ResponderChain::addWindowResponder(window, this);
        lendShortcuts(window);
    }
    showQuestion();
}

void FullScreenHandOver::lendShortcuts(QWidget *window)
{
    // The menu bar stays with the main window; its shortcuts (the markup commands,
    // leaving full screen) work in the full-screen window as well.
    const QMenuBar *bar = parts_.window ? parts_.window->findChild<QMenuBar *>() : nullptr;
    if (!bar)
        return;
    QList<QAction *> actions;
    collectShortcutActions(bar->actions(), actions);
    for (QAction *action : actions) {
        if (!window->actions().contains(action))
            window->addAction(action);
    }
}

std::optional<FullScreenMode::TextData> FullScreenHandOver::textData() const
{
    if (!mode_ || !mode_->isOpen() || mode_->state() == FullScreenMode::State::Closing ||
        !holdsShownNote())
        return std::nullopt;
    return mode_->currentTextData();
}

bool FullScreenHandOver::takePendingText()
{
    const std::optional<FullScreenMode::TextData> data = textData();
    NoteEditor *editor = parts_.editor;
    if (!data || !editor || data->text == editor->string())
        return false;
    ChangedSpan::replace(*editor, data->text);
    EditRange caret;
    caret.location = std::clamp<qsizetype>(data->position, 0, editor->string().size());
    editor->setSelectedRange(caret);
    return true;
}

void FullScreenHandOver::textHandedBack(bool changed)
{
    NoteEditor *editor = parts_.editor;
    if (!editor)
        return;
    lastMainText_ = editor->string();
    editor->setReadOnly(editorWasReadOnly_);
    // The last words typed in full screen may not have reached the main window yet.
    if (changed && !editorWasReadOnly_)
        Q_EMIT textChangedShouldBeSaved();
}

void FullScreenHandOver::mainTextChanged()
{
    if (!mode_ || !mode_->isOpen() || mode_->state() == FullScreenMode::State::Closing)
        return;
    NoteEditor *editor = parts_.editor;
    const QString now = editor->string();
    if (now == lastMainText_)
        return; // formats only
    lastMainText_ = now;
    FullScreenEditor *fullScreen = mode_->editor();
    if (!fullScreen || now == fullScreen->string())
        return; // the text came from the mode
    if (!holdsShownNote()) {
        // The editor shows another note: what was written in full screen went into
        // the note it belongs to before that one was let go.
        mode_->closeWithoutHandingBack();
        return;
    }
    // The same note, read again from disk at the user's choice: the mode follows.
    const EditRange selection = fullScreen->selectedRange();
    fullScreen->cancelPendingSync();
    ChangedSpan::replace(*fullScreen, now);
    EditRange caret;
    caret.location = std::min<qsizetype>(selection.location, now.size());
    fullScreen->setSelectedRange(caret);
    editor->setReadOnly(true);
}

bool FullScreenHandOver::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parts_.window && mode_ && mode_->isOpen() &&
        mode_->state() != FullScreenMode::State::Closing) {
        const bool cameForward =
            event->type() == QEvent::ActivationChange && parts_.window->isActiveWindow();
        // Before the window looks at its note again, the text is back in it.
        if (cameForward || event->type() == QEvent::Hide)
            mode_->closeFullScreenOnDemand();
    }
    return QObject::eventFilter(watched, event);
}

QuestionBar *FullScreenHandOver::questionBar() const
{
    return bar_;
}
