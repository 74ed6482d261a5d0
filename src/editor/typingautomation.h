#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

// What the editor does with a single keystroke before it lets it in: lists and
// indentation continued on Return, one indentation level removed on Backspace after a
// bullet, tab actions expanded and numbers spelled out on Tab, help in table rows,
// brackets and quotation marks paired, typographic quotation marks.
//
// Everything here works on the text and the selection alone, so the rules can be
// checked without a window; the view applies the outcome. Positions are UTF-16
// indices of the text as the view holds it (line feeds as line ends).
class TypingAutomation
{
public:
    // Everything a decision depends on besides the text.
    struct Context
    {
        // The current markup language identifier; empty for an editor that knows no
        // markup languages (default markers, no table help).
        QString language;
        bool alphanumericListAutoContinue = true;
        bool autoPairBraces = true;
        bool headlineDoubleBreak = false;
        QString headlineBreakIdentifier;
        QString openTag = QStringLiteral("\"");
        QString closeTag = QStringLiteral("\"");
        // Asked only when a Tab follows a word, because reading them may touch a file.
        std::function<QVariantMap()> tabActions;
        // The number written out in words, or a null string when the word is no number.
        std::function<QString(const QString &)> spellOut;
    };

    struct Decision
    {
        enum class Kind {
            Accept,       // the change goes in as typed
            Replace,      // an undoable replacement of our own, named by undoKey
            TypingInsert, // typed through the edit check again as ordinary typing
        };
        Kind kind = Kind::Accept;
        qsizetype location = 0;
        qsizetype length = 0;
        QString text;
        // Where the selection goes after the change; none: the caret follows the text.
        std::optional<qsizetype> selectLocation;
        qsizetype selectLength = 0;
        // A key of the default strings table.
        QString undoKey;
        bool scrollToSelection = false;
        // Typing of white space: the word count may have changed.
        bool countUpdate = false;
        // A pair of brackets or quotation marks was put in and the caret stands
        // between them: selectLocation is where its closing mark begins.
        bool pair = false;

        bool accepted() const { return kind == Kind::Accept; }
    };

    // The decision for replacing {location, length} of `text` by `replacement`.
    static Decision decide(const QString &text, qsizetype location, qsizetype length,
                           const QString &replacement, const Context &context);

    // Where the selection stands once the decision's change was made, given where it
    // stood before: where the decision says, else shifted along when the change lay
    // wholly before it, else a caret after the new text. {location, length}.
    static std::pair<qsizetype, qsizetype>
    selectionAfter(const Decision &decision, qsizetype oldLocation, qsizetype oldLength);

    // The word written out by the spell-out rules of the user's number locale, when it
    // reads as a number there; a null string otherwise.
    static QString spelledOutNumber(const QString &word);

    // Per-language answers.
    static QStringList availableListTypes(const QString &language);
    static bool performTableEditingHelp(const QString &language);
    static bool performTableAutoHeader(const QString &language);
    // The start of a headline line; empty for a language without one.
    static QString headlineBreakIdentifier(const QString &language);

    // Counters of the ordered lists.
    static QString convertToRoman(qint64 value);
    static qint64 convertToNormal(const QString &roman);
    static QString convertIntValueToAlphaCount(qint64 value);
    static qint64 convertAlphaCountToNormal(const QString &letters);

    // The bullet characters after which Backspace removes one indentation level.
    static constexpr char16_t CHRST_List[] = u".*+-";
};
