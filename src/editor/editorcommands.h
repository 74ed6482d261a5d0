#pragma once

#include <QObject>
#include <QString>

class EditorView;

// The menu commands that edit an editor's text through TextCommands,
// MarkupCommands, TextMarkers and CriticMarkupInsertion. The editor asks it right
// after itself along the responder chain, so the Markup menu's actions reach the
// focused editor by their names.
class EditorCommands : public QObject
{
    Q_OBJECT

public:
    explicit EditorCommands(EditorView &view);

public Q_SLOTS:
    // --- text commands
    void indentSelectedText(QObject *sender = nullptr);
    void deIndentSelectedText(QObject *sender = nullptr);
    void insertSelectedTextBeforeSelection(QObject *sender = nullptr);
    void insertSelectedTextAfterSelection(QObject *sender = nullptr);
    void insertSelectedTextLeftToSelection(QObject *sender = nullptr);
    void insertSelectedTextRightToSelection(QObject *sender = nullptr);
    void moveSelectionUp(QObject *sender = nullptr);
    void moveSelectionDown(QObject *sender = nullptr);
    void moveSelectionLeft(QObject *sender = nullptr);
    void moveSelectionRight(QObject *sender = nullptr);
    void moveCursorToTheEndOfParagraph(QObject *sender = nullptr);
    void moveCursorToTheBeginningOfParagraph(QObject *sender = nullptr);
    void moveCursorToPreviousEmptyLine(QObject *sender = nullptr);
    void moveCursorToNextEmptyLine(QObject *sender = nullptr);
    void moveCursorToTheEndOfParagraphAndPerformHardLineBreak(QObject *sender = nullptr);
    void transformSelectedTextToTag(QObject *sender = nullptr);

    // --- markup commands, in the note's markup language
    void insertBoldTypeStyle(QObject *sender = nullptr);
    void insertItalicTypeStyle(QObject *sender = nullptr);
    void insertStrikeTypeStyle(QObject *sender = nullptr);
    void insertNamedLinkTypeStyle(QObject *sender = nullptr);
    void insertUnderlineTypeStyle(QObject *sender = nullptr);
    void insertImageTypeStyle(QObject *sender = nullptr);
    void insertCodeTypeStyle(QObject *sender = nullptr);
    void insertCommentTypeStyle(QObject *sender = nullptr);
    // Reads the level from the sender's tag, 801 to 806.
    void insertHeadlineStyle(QObject *sender = nullptr);
    void transformBlockToBlockquote(QObject *sender = nullptr);
    void transformBlockToUnorderedList(QObject *sender = nullptr);
    void transformBlockToOrderedList(QObject *sender = nullptr);
    void insertCurrentDateAndTime(QObject *sender = nullptr);

    // --- text markers and CriticMarkup (the Markup menu, the toolbar, the popover)
    void insertMarker(QObject *sender = nullptr);
    void findMarkers(QObject *sender = nullptr);
    void findMarkersBackwards(QObject *sender = nullptr);
    // Segment 0 of the sender's "selectedSegment" finds forwards, 1 backwards.
    void findMarkersToolbarJump(QObject *sender = nullptr);
    // The CriticMarkup construct of the sender's tag (210 to 215) round the selection.
    void addCriticsMarkup(QObject *sender = nullptr);
    void criticMarkup_popoverShow(QObject *sender = nullptr);
    // A popover button: inserts its construct (tags above 0), then closes the popover.
    void criticPopAction(QObject *button);

private:
    void insertTemplateOfType(const QString &type);

    EditorView &view_;
};
