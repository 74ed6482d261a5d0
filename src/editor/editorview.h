#pragma once

#include "editor/bracketpairtracker.h"
#include "editor/caretmetrics.h"
#include "editor/editabletext.h"
#include "editor/editorappearance.h"
#include "editor/editorundomanager.h"
#include "editor/lineendings.h"
#include "editor/longtextediting.h"
#include "editor/undoablereplacer.h"
#include "platform/backgroundwork.h"

#include <QColor>
#include <QCursor>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlockFormat>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

struct TextCommandResult;
class CriticMarkupPopover;
class EditorCommands;
class EditorFindBar;
class MarkerLineNumberView;
class QMenu;
class SpellingHighlighter;

// The note editor: a QPlainTextEdit (each block laid out when it is first shown,
// see EditorDocumentLayout), with the editor settings applied and followed, and
// the two mechanisms every editor command relies on.
//
// The edit gate: every change the user makes (typed keys, Return, Tab, Backspace and
// Delete, paste, drop, input-method commits, cut) is first offered to
// shouldChangeTextInRange(); only an accepted change is made, recorded for undo
// (typing coalesced into words) and followed 0.1 s later by one text-changed notice.
// Formatting (settings, spelling marks, dimming) never counts as a change.
//
// The undoable replacement (undoCustomInsertionInRange) for commands, on an undo
// stack of our own.
//
// The text: string() is what the view holds, with line feeds as line ends, position
// for position what the commands see. Non-breaking spaces, line separators (U+2028)
// and paragraph separators (U+2029) are kept as they are. setNoteText()/noteText()
// add the note's line-end rule (see LineEndings).
class EditorView : public QPlainTextEdit, public EditableText
{
    Q_OBJECT

public:
    explicit EditorView(QWidget *parent = nullptr);
    ~EditorView() override;

    // The whole set-up, once, after the view was placed in its window.
    virtual void setUp();

    // --- text
    QString string() const override;
    void replaceCharacters(EditRange range, const QString &replacement) override;
    // Goes in pieces as a long edit does (see LongTextEditing::setLongEditsInPieces()),
    // however short each of its changes; the selection follows the text around it.
    void rewriteCharacters(const TextRewrite &rewrite) override;
    bool isEditGoingIn() const override { return longText_->isEditGoingIn(); }
    EditRange selectedRange() const override;
    void setSelectedRange(EditRange range) override;
    // Replaces the whole text: no edit check, no undo (the undo stack is emptied), no notice.
    void setString(const QString &text);
    // A message of the program in place of a note ("No note selected"), read-only:
    // it is no text of the user's, so its words are never marked as misspelt. The
    // next setString() or setNoteText() brings the checks back.
    void showPlaceholder(const QString &text);
    bool showsPlaceholder() const { return placeholderShown_; }
    // A note's text, any line ends; noteText() gives it back in the same form.
    void setNoteText(const QString &text);
    // Shows a note's text as setNoteText() does, with the caret at `caret`, and runs
    // `ready` once the whole text is in. A text of at least
    // LongTextEditing::defaultBackgroundOpeningLength characters is put into a
    // document of its own away from the window's thread, which would otherwise stop
    // for the whole of it: until that document takes the place of the one shown, the
    // view shows the text's first screenful, read-only, and noteText() gives the
    // whole note, so a save meanwhile writes nothing new. Keys typed meanwhile wait
    // and are typed into the whole text once it is in; other edits are refused as in
    // any read-only text. A shorter text goes in at once, and `ready` runs before
    // this returns. Any newer text (this, setString(), setNoteText(),
    // showPlaceholder()) drops a build still running: its text is never shown and
    // its `ready` never runs.
    void openNoteText(const QString &text, qsizetype caret, std::function<void()> ready);
    // A note's text is on its way (its file is being read): until the
    // openAwaitedNoteText() that brings it, the view shows no text, read-only, and
    // keys typed meanwhile wait as they do for a long text; they are typed into the
    // note once its whole text is in. Any other newer text (openNoteText(),
    // setString(), setNoteText(), showPlaceholder(), awaitNoteText()) drops them with
    // the note they were meant for.
    void awaitNoteText();
    // openNoteText() for the awaited text: the keys typed while it was awaited follow.
    void openAwaitedNoteText(const QString &text, qsizetype caret, std::function<void()> ready);
    // A long text is being put in (the view shows its first screenful), or a note's
    // text is awaited.
    bool isOpening() const { return longText_->isOpening(); }
    // Keys typed while the text was on its way wait for it (see openNoteText()).
    bool holdsWaitingKeys() const;
    // Waits for the text being put in, if any, and shows it now: for whoever cannot
    // go on with the first screenful (a hand-over of the whole text). An awaited text
    // is not the view's to wait for: whoever reads it brings it first.
    void finishOpening();

    // --- the work on long texts: whole-text edits, edits in pieces, their settings
    // and test seams (see LongTextEditing)
    LongTextEditing &longText() const { return *longText_; }

    QString noteText() const;
    // noteText() before its line ends are put back: taking it costs no conversion.
    LineEndings::Text noteTextParts() const;
    // The note's line ends are of `style` from now on (its text came anew from a file
    // written so); noteText() puts them back everywhere.
    void setNoteLineEnds(LineEndings::Style style);

    // --- the edit gate
    // Decides on a change before it happens: the typing automation (lists, tabs,
    // pairing, quotation marks) answers false after making a change of its own.
    virtual bool shouldChangeTextInRange(EditRange range, const QString &replacementString);
    // Offers a user edit to the gate and, when accepted, makes it. True when made.
    bool performUserEdit(EditRange range, const QString &replacement, bool typing,
                         const QString &undoName = QString());

    // --- the undoable replacement
    void undoCustomInsertionInRange(EditRange range, const QString &withString);
    void undoCustomRewrite(const TextRewrite &rewrite);
    // Registers the step of a rewrite and gives its edit (UndoableReplacer's).
    std::function<void()> registerRewrite(const TextRewrite &rewrite);
    void undoCustomInsertionInRange(EditRange range, const QString &withString,
                                    EditRange andSelectRange);
    EditorUndoManager &undoManager() { return undoManager_; }
    // Schedules postTextChangedNotice 0.1 s from now (or once an edit going in
    // pieces is whole, should it be due before); every call schedules its own.
    void scheduleTextChangedNotice();
    // Posts a text-changed notice still to come at once (a switch or a quit must not
    // wait 0.1 s for it). True when one was due.
    bool postPendingTextChangedNotice();

    // --- set-up steps (the full-screen editor replaces most of them)
    virtual void setTextViewLayout();
    virtual void setTextviewFontColor();
    virtual void setTextviewSelectedColor();
    virtual void setTextviewBackgroundColor();
    virtual void setTextFieldPadding();
    virtual void setupTypography();
    virtual void cursorSetup();
    virtual void setupIBeam();
    // Fixes the headline start for the typing check from the language current now.
    virtual void setupMarkupFeatures();
    // Inverts the boolean setting, skips this view's next typing refresh and tells
    // every editor.
    virtual void setupNewTypoPrefForKey(const QString &key);

    // --- the markup languages the application's editors offer (none here)
    virtual int selectedMarkupLanguage() const { return 0; }
    virtual QStringList availableMarkupLanguages() const { return {}; }

    // --- what the set-up decided (for the features built on top, and tests)
    QString openTag() const { return openTag_; }
    QString closeTag() const { return closeTag_; }
    bool alphanumericListAutoContinue() const { return alphanumericList_AutoContinue_; }

    // ---- For tests only: nothing in the program calls these ----
    QColor caretColor() const { return caretColour_; }
    CaretMetrics caretMetrics() const { return caret_; }
    EditorFindBar *findBar() const { return findBar_; }
    bool smartInsertDeleteEnabled() const { return options_.smartInsertDelete; }
    bool spellCheckingEnabled() const { return options_.checkSpelling; }
    // The CriticMarkup popover, made when first shown.
    CriticMarkupPopover *criticMarkupPopover() const;
    int beeps() const { return beeps_; }
    // The line-number ruler, made by the first layout.
    MarkerLineNumberView *lineNumberView() const { return lineNumberView_; }

public Q_SLOTS:
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void performFindPanelAction();
    // The next or previous hit of the find bar's text (the bar opens when it has none).
    void performFindNext();
    void performFindPrevious();
    // The HTML of the selection (or of the whole text) on the pasteboard, as plain text.
    // Converted away from the window's thread: the pasteboard changes when it is done
    // (formattedHtmlCopied()), and a newer copy replaces one still converting. A
    // conversion that fails leaves the pasteboard as it was and alerts instead.
    void copyTextAsFormattedHTML(QObject *sender = nullptr);
    void LTResultsRefreshed();
    // Checks the spelling of the text again (the user's words changed).
    void recheckSpelling();

    void toggleContinuousSpellChecking();
    void toggleGrammarChecking();
    void toggleAutomaticSpellingCorrection();
    void toggleAutomaticDataDetection();
    void toggleSmartInsertDelete();
    void toggleAutomaticQuoteSubstitution();
    void toggleAutomaticDashSubstitution();
    void toggleAutomaticLinkDetection();
    void toggleAutomaticTextReplacement();

public:
    // The Markup menu's commands on this editor's text; asked right after the editor
    // along the responder chain.
    EditorCommands &commands() const { return *commands_; }
    // The identifier of the language the markup commands write.
    QString currentMarkupLanguageID() const;
    // The template of `type` for the current language; std::nullopt when missing.
    std::optional<QString> markupTemplateForType(const QString &type) const;
    void performMarkupInsertion(const QString &markupTemplate);
    void transformBlockWithTemplate(const QString &prefix);
    void transformBlockWithNumbers();
    void transformBlockToHTMLListWithTemplate(const QString &tagName);
    void transformBlockToBBCODEListWithTemplate(const QString &tagName);

    // Replaces `range` by `withString`; its undo step does the same the other way
    // round, so undo and redo alternate the tag pair and the word.
    void performTransformTextToTag(EditRange range, const QString &withString);
    // Selects the next or previous marker (1 forward, 2 backward) and scrolls to it;
    // beeps when the text has none.
    void findMarkersMethod(int direction);
    // Sounds the alert of a command that cannot apply; tests count.
    virtual void beep();

Q_SIGNALS:
    // The HTML of a Copy as Formatted HTML is on the pasteboard.
    void formattedHtmlCopied();
    // A Remove Markup has replaced the selection (or was dropped: the text had changed,
    // or the conversion failed and was alerted).
    void markupRemovalFinished();

protected:
    // Tab and Shift+Tab belong to the text: they never move the focus out of the
    // editor, also not in a locked note.
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QMimeData *createMimeDataFromSelection() const override;
    void dropEvent(QDropEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    // The context menu; the application editor puts its text actions on top.
    virtual QMenu *createContextMenu();

    // The text-changed notice, 0.1 s after an edit; the application's editors answer it.
    virtual void postTextChangedNotice() {}
    // An edit of `range` by `replacement` is about to be offered to the typing rules.
    virtual void textWillChange(EditRange range, const QString &replacement);
    // A key that only moved the caret or the selection was handled.
    virtual void caretMovedByKey(const QKeyEvent *event);
    // Where typing finds its tab actions; none unless an editor gives a source.
    void setTabActionSource(std::function<QVariantMap()> source);

    // The settings key this view reads for one of the editor settings
    // (EditorSettingKeys): the key itself, unless the view keeps settings of its own.
    // A null string stands for a setting the view does not have, which reads as unset.
    virtual QString settingKey(const char *editorKey) const;
    // Whether the layout gives the view a line-number ruler.
    virtual bool hasLineNumberRuler() const { return true; }
    // The editor settings as this view reads them (through settingKey).
    EditorAppearance appearance() const;

private:
    // The work on long texts is done with the view's own parts.
    friend class LongTextEditing;
    LatestRequest formattedHtmlCopies_{this};
    // The text shown when no long text is being put in; setString() without
    // dropping a build.
    void showText(const QString &text);
    // Follows the changes of the document shown (the constructor's and a built one's);
    // `highlighter`: the one it has already (a kept document), else it gets one.
    void followDocument(QTextDocument *text, SpellingHighlighter *highlighter = nullptr);
    std::function<qreal()> wrapWidthSource();
    // Whether the drag carries text dragged out of this view.
    bool isOwnDrag(const QDropEvent *event) const;
    // Sets a drop from outside to copy; false (the drop ignored) when it cannot be one.
    bool answerAsCopy(QDropEvent *event);
    using TypingOptions = EditorAppearance::TypingOptions;
    void toggle(const char *key, bool TypingOptions::*option);
    bool insertPasted(EditRange range, const QString &text, const QString &undoName);
    void autocorrectBeforeCaret(const QString &typed);
    void applyTypingOptions();
    void insertPlain(QTextCursor &cursor, const QString &text);
    void applyParagraphFormatToAll();
    EditRange rangeForDeletion(QTextCursor::MoveOperation move) const;
    void caretMoved();
    // Keeps the copy of the text up to date. Any change of the document that did not
    // come through the edit gate (a key the gate does not know, an input method,
    // accessibility) is recorded for undo and announced like every other edit.
    void documentContentsChanged(int position, int removed, int added);
    // The copy of the text's size with room for typing after it.
    static qsizetype roomForTyping(qsizetype size);
    // The copy of the text gets room to grow, so that the first keys typed do not
    // copy all of it.
    void keepRoomForTyping();
    // Has the spelling checked for the lines on screen and round them.
    void updateCheckedSpellingRange();
    // The spelling marks of the document shown are made anew (the user's words changed).
    void refreshSpellingMarks();
    // The text of the document between the two positions, breaks as string() has them.
    QString textOfDocumentRange(qsizetype start, qsizetype end) const;
    // Set on a block whose preceding separator was a paragraph separator (U+2029)
    // rather than a line feed; both make a new block in the document.
    static constexpr int paragraphSeparatorProperty = QTextFormat::UserProperty + 1;
    // The insertion makes both line feeds and paragraph separators block breaks;
    // marks the blocks that follow a U+2029, as string() gives it back. Touches
    // nothing but `document`: a build away from the window's thread calls it too.
    static void markParagraphSeparators(QTextDocument *document, const QString &text);
    // Whether string() can take the text as it went in: the document makes a block
    // break of no character but ours (its frame marks would be).
    static bool readsBackAsItWentIn(const QString &lines, const QTextDocument *document);
    void updateCaretArea();
    QRect caretRect() const;
    // The top of the caret's line below the start of the text, in pixels; lays out
    // every block before it.
    qreal caretLineDocumentTop();
    // Room for the find bar above and the ruler on the left of the text.
    void updateViewportMargins();
    void layoutFindBar();
    void applyTextCommand(const TextCommandResult &result);

    friend class EditorCommands;
    EditorCommands *commands_ = nullptr;

    EditorUndoManager undoManager_;
    std::unique_ptr<UndoableReplacer> replacer_;
    SpellingHighlighter *highlighter_ = nullptr;
    EditorFindBar *findBar_ = nullptr;
    MarkerLineNumberView *lineNumberView_ = nullptr;
    QPointer<CriticMarkupPopover> criticPopover_;
    QTimer caretBlink_;
    QTimer spellingRangeTimer_;
    bool caretOn_ = true;

    std::vector<QMetaObject::Connection> documentFollowers_;

    // Bookkeeping of the text.
    bool editing_ = false;
    bool placeholderShown_ = false;
    // The text as string() gives it, kept up to date change by change.
    mutable bool cacheValid_ = true; // an empty document
    mutable QString cachedString_;
    QString noteOriginal_;
    int noteRevision_ = -1;
    LineEndings::Style noteStyle_ = LineEndings::Style::LF;

    QTextBlockFormat paragraphFormat_;
    // How headline lines begin, for the double line break after them.
    QString headlineBreakIdentifier_;
    std::function<QVariantMap()> tabActions_;
    TypingOptions options_;
    bool ltResultsNeedRefresh_ = false;
    bool blockMe_ = false;
    bool customIBeam_ = false;
    QCursor iBeamColor_;
    QString openTag_ = QStringLiteral("\"");
    QString closeTag_ = QStringLiteral("\"");
    qsizetype typeWriterInteger_ = -1;
    CaretMetrics caret_;
    QColor caretColour_;
    bool alphanumericList_AutoContinue_ = true;
    int beeps_ = 0;
    int typingInsertDepth_ = 0;
    // The pairs typing put in, for stepping over their closing marks.
    BracketPairTracker pairs_;
    // The work on long texts; first to go, so that a build still running stops while
    // the view is whole.
    std::unique_ptr<LongTextEditing> longText_ = std::make_unique<LongTextEditing>(*this);
};
