/*
 * Supplies the title lists the editor pane's pop-ups show and the values its reset writes; no
 * widgets are touched here. Most lists are built by numbers() as decimal strings. The reset writes
 * each setting through UserDefaults, storing colours as objects archived by ArchivedValues.
 */
#include "shell/editorpreferencesmodel.h"

#include "editor/editorsettingkeys.h"
#include "platform/userdefaults.h"
#include "shared/window/archivedvalues.h"

#include <QGuiApplication>
#include <QPalette>

namespace {
namespace K = EditorSettingKeys;

// Titles from first to last inclusive, step apart; numbers(0, 60, 5) gives "0", "5" … "60", 13
// titles. A last below first gives an empty list, and the step must be positive for the loop to
// end.
QStringList numbers(int first, int last, int step)
{
    QStringList titles;
    for (int n = first; n <= last; n += step)
        titles.append(QString::number(n));
    return titles;
}

QString key(const char *name)
{
    return QString::fromLatin1(name);
}
} // namespace

QStringList EditorPreferencesModel::fontSizeTitles()
{
    // The sizes are not evenly spaced: 8 to 14 by 1, 16 to 28 by 2, 32 to 48 by 4, then 56, 70 and
    // 84, which makes 22 titles.
    return {QStringLiteral("8"),  QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"),
            QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("16"),
            QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("22"), QStringLiteral("24"),
            QStringLiteral("26"), QStringLiteral("28"), QStringLiteral("32"), QStringLiteral("36"),
            QStringLiteral("40"), QStringLiteral("44"), QStringLiteral("48"), QStringLiteral("56"),
            QStringLiteral("70"), QStringLiteral("84")};
}

QStringList EditorPreferencesModel::spacingTitles()
{
    return numbers(0, 20, 1);
}

QStringList EditorPreferencesModel::indentionTitles()
{
    return numbers(0, 60, 5);
}

QStringList EditorPreferencesModel::paddingTitles()
{
    // " - " comes first, followed by 100 numbers (2, 4 … 200), so the list holds 101 titles.
    return QStringList{QStringLiteral(" - ")} + numbers(2, 200, 2);
}

EditorPreferencesModel::SystemColours EditorPreferencesModel::currentSystemColours()
{
    const QPalette palette = QGuiApplication::palette();
    // The braces fill SystemColours in declaration order, so Text, HighlightedText, Highlight and
    // Base go to text, selectedText, selectedTextBackground and textBackground in turn.
    return {palette.color(QPalette::Text), palette.color(QPalette::HighlightedText),
            palette.color(QPalette::Highlight), palette.color(QPalette::Base)};
}

void EditorPreferencesModel::resetTextviewSettings(UserDefaults &defaults,
                                                   const SystemColours &colours)
{
    // Each colour is wrapped in a QVariant and archived before it is stored, so readers of these
    // keys get an archived object, not a plain colour.
    const auto colour = [&](const QColor &value, const char *name) {
        defaults.setObject(ArchivedValues::archiveObject(QVariant::fromValue(value)), key(name));
    };
    defaults.setString(QStringLiteral("Helvetica Neue"), key(K::TextViewFontStyle));
    // 12 is one of fontSizeTitles, and the spacing values 2 and indention 5 below are in their
    // lists too, so each reset value names an existing title.
    defaults.setInteger(12, key(K::TextViewFontSize));
    defaults.setInteger(0, key(K::TextViewTextAlignment));

    colour(colours.text, K::TextViewFontColor);
    colour(colours.selectedText, K::TextViewSelectedColor);
    colour(colours.selectedTextBackground, K::EditorSelectedTextColorBackground);
    colour(colours.textBackground, K::TextViewBackgroundColor);
    // The caret colour is reset to the text colour, so after a reset the caret matches the text.
    colour(colours.text, K::TextPref_CursorColor);

    defaults.setBool(false, key(K::TextPref_UseCustomEditorBackgroundColor));

    defaults.setInteger(2, key(K::TextViewLineSpacing));
    // " - " is the same string as the first paddingTitles entry, the no-inset choice, so both
    // inset pop-ups have a title to match.
    defaults.setString(QStringLiteral(" - "), key(K::TextPrefs_Padding_LR));
    defaults.setString(QStringLiteral(" - "), key(K::TextPrefs_Padding_TB));
    defaults.setInteger(2, key(K::TextViewParagraphSpacing));
    defaults.setInteger(5, key(K::TextViewHeadlineIndention));

    defaults.setInteger(0, key(K::TextPref_CursorWidth));
    defaults.setInteger(0, key(K::TextPref_CursorHeight));
    defaults.setBool(false, key(K::TextPref_CursorAddOffset));
    defaults.setBool(false, key(K::TextPref_CursorUseCustomColor));
    defaults.setInteger(0, key(K::TextPref_IBeamColorSelection));
}
