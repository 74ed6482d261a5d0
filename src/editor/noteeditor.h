#pragma once

#include "editor/editorview.h"

#include <functional>

class CompletionPopup;

// The editor the application uses (the main window's and, through the full-screen
// editor, full-screen mode's): the markup languages, the tab actions, the context
// menu's text actions, completion from tab actions or spelling guesses, and the
// text-changed notice that makes the note be saved.
class NoteEditor : public EditorView
{
    Q_OBJECT

public:
    static constexpr const char *escShowsCompletionsKey = "ESC_SHOWS_COMPLETIONS";
    static constexpr const char *showWhitespaceCompletionsKey = "SHOW_WHITESPACE_COMPLETIONS";
    static constexpr const char *spellingAutoDisplayKey = "Spelling_Auto_Display";

    explicit NoteEditor(QWidget *parent = nullptr);
    ~NoteEditor() override;

    QStringList availableMarkupLanguages() const override;
    QStringList availableMarkupLanguagesDisplay() const;
    int selectedMarkupLanguage() const override;
    QVariantMap availableTabActions() const;

    void contextActionRemoveMarkup();
    void contextActionTrimLines();
    void contextActionURLEncode();
    void contextActionPercentEscapeWhitespace();

    // The completion list for the partial word (or the selection) before the caret.
    QStringList completionsForPartialWordRange(EditRange range) const;
    // The partial word completion works on now.
    EditRange rangeForUserCompletion() const;

    // ---- For tests only: nothing in the program calls these ----
    CompletionPopup *completionPopup() const { return popup_; }

Q_SIGNALS:
    // 0.1 s after every edit: the note is to be saved after its own pause.
    void textChangedShouldBeSaved();

public Q_SLOTS:
    void complete(QObject *sender = nullptr);
    void checkSpelling(QObject *sender = nullptr);
    void contextActionRemoveMarkup(QObject *sender);
    void contextActionTrimLines(QObject *sender);
    void contextActionURLEncode(QObject *sender);
    void contextActionPercentEscapeWhitespace(QObject *sender);

protected:
    void postTextChangedNotice() override;
    void keyPressEvent(QKeyEvent *event) override;
    QMenu *createContextMenu() override;

private:
    void replaceSelectionBy(const std::function<QString(const QString &)> &transform);
    // Replaces `selection`, which holds `old`, by `replacement` as one undo step.
    void replaceSelection(EditRange selection, const QString &old, const QString &replacement);

    LatestRequest markupRemovals_{this};
    void insertCompletion(const QString &item, bool isFinal, bool cancelled);

    CompletionPopup *popup_ = nullptr;
    EditRange completionRange_;
    QString completionOriginal_;
};
