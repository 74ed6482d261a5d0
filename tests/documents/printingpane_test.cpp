/*
 * Checks the printing pane of the preferences against the standard user defaults: which titles its
 * pop-ups offer, which item each selects from stored settings, how its two check boxes flip one
 * mode between them, and when pop-up changes are written back. Each test starts from freshly reset
 * defaults with the print defaults registered, and the language is set back to English afterwards
 * so string-table tests leave nothing behind. Panes are built after the defaults are set, since a
 * pane reads them when it is made.
 */
#include "documents/printingpane.h"
#include "documents/printplaintext.h"
#include "documents/printplaintextdefaults.h"
#include "documents/printsettingkeys.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>

#include <gtest/gtest.h>

namespace P = PrintSettingKeys;

namespace {
// Gives the titles of a pop-up's items in order, so whole item lists compare at once.
QStringList titles(const QComboBox *popup)
{
    QStringList result;
    for (int i = 0; i < popup->count(); ++i)
        result << popup->itemText(i);
    return result;
}

// What a user's pick does: the item is selected, then the action fires.
void pick(QComboBox *popup, const QString &title)
{
    const int index = popup->findText(title, Qt::MatchExactly);
    // A fatal assertion in a helper only returns from the helper, so a missing title fails the
    // test without emitting anything.
    ASSERT_GE(index, 0) << title.toStdString();
    popup->setCurrentIndex(index);
    Q_EMIT popup->activated(index);
}
} // namespace

class PrinterPreferencesPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration comes after the reset so each test sees the print defaults and nothing a
        // previous test stored.
        UserDefaults::resetStandardForTesting();
        PrintPlainTextDefaults::registerStandardPrintPlainTextDefaults();
    }
    void TearDown() override
    {
        // A test that switched to German would otherwise leave later panes in German.
        StringsTable::setLanguage(QStringLiteral("en"));
        UserDefaults::resetStandardForTesting();
    }
    UserDefaults &defaults() { return UserDefaults::standard(); }
};

TEST_F(PrinterPreferencesPane, PopUpsOfferTheirTitles)
{
    PrintingPane pane;
    const auto &o = pane.outletsForTesting();
    // The font pop-up lists every installed family, in the font database's own order.
    EXPECT_EQ(titles(o.popupButton_Printing_FontType), QFontDatabase::families());
    // Sizes are a fixed list with gaps, not a range: 15, for one, is missing, which
    // SelectsWhatTheSettingsHold uses.
    EXPECT_EQ(
        titles(o.popupButton_Printing_FontSize).join(QLatin1Char(',')),
        QStringLiteral("6,7,8,9,10,11,12,13,14,16,18,20,22,24,26,28,32,36,40,44,48,56,70,84"));

    struct Row
    {
        QComboBox *popup;
        int last;
    };
    // Each spacing pop-up starts with " - " for no value, then one item per number from 1 to its
    // last, so item n is titled n; heights go to 20, giving 21 items.
    for (const Row &row :
         {Row{o.popupButton_Printing_LineHeight, 20}, Row{o.popupButton_Printing_ParaHeight, 20},
          Row{o.popupButton_Printing_ParaIndention, 60}}) {
        const QStringList items = titles(row.popup);
        ASSERT_EQ(items.size(), row.last + 1);
        EXPECT_EQ(items.first(), QStringLiteral(" - "));
        for (int n = 1; n <= row.last; ++n)
            EXPECT_EQ(items.at(n), QString::number(n));
    }
}

TEST_F(PrinterPreferencesPane, SelectsWhatTheSettingsHold)
{
    {
        PrintingPane pane;
        const auto &o = pane.outletsForTesting();
        // The fall-back family may not be installed: then the one printed instead shows.
        EXPECT_EQ(o.popupButton_Printing_FontType->currentText(),
                  PrintPlainText::printedFontFamily(QStringLiteral("Helvetica Neue")));
        EXPECT_FALSE(o.popupButton_Printing_FontType->currentText().isEmpty());
        // With registered defaults the size is 12, the three spacings show the dash, and custom
        // settings are on with the other box off.
        EXPECT_EQ(o.popupButton_Printing_FontSize->currentText(), QStringLiteral("12"));
        EXPECT_EQ(o.popupButton_Printing_LineHeight->currentIndex(), 0);
        EXPECT_EQ(o.popupButton_Printing_ParaHeight->currentIndex(), 0);
        EXPECT_EQ(o.popupButton_Printing_ParaIndention->currentIndex(), 0);
        EXPECT_TRUE(o.checkbox_Printer_UseCustomSettings->isChecked());
        EXPECT_FALSE(o.checkbox_Printer_UseDefaultTextfieldSettings->isChecked());
    }
    // The second installed family, or an empty string when there is only one.
    const QString family = QFontDatabase::families().value(1);
    defaults().setString(family, P::Printer_FontType);
    defaults().setString(QStringLiteral("15"), P::Printer_FontSize); // no such item
    defaults().setString(QStringLiteral("3"), P::Printer_LineHeight);
    defaults().setString(QStringLiteral("20"), P::Printer_Paragraph_Height);
    defaults().setString(QStringLiteral("60"), P::Printer_Paragraph_Indention);
    defaults().setBool(false, P::Printer_UseCustomSettings);

    PrintingPane pane;
    const auto &o = pane.outletsForTesting();
    EXPECT_EQ(o.popupButton_Printing_FontType->currentText(), family);
    // A size the pop-up lacks leaves nothing selected rather than a nearby size.
    EXPECT_EQ(o.popupButton_Printing_FontSize->currentIndex(), -1);
    EXPECT_EQ(o.popupButton_Printing_LineHeight->currentText(), QStringLiteral("3"));
    EXPECT_EQ(o.popupButton_Printing_ParaHeight->currentText(), QStringLiteral("20"));
    EXPECT_EQ(o.popupButton_Printing_ParaIndention->currentText(), QStringLiteral("60"));
    EXPECT_FALSE(o.checkbox_Printer_UseCustomSettings->isChecked());
    // The two boxes always show opposite states of one stored bool.
    EXPECT_TRUE(o.checkbox_Printer_UseDefaultTextfieldSettings->isChecked());
}

TEST_F(PrinterPreferencesPane, ClickingEitherBoxTwiceRestoresTheMode)
{
    // All four pairings of starting mode and clicked box: each click flips the stored bool and
    // both boxes, so two clicks on the same box restore the start.
    for (const bool startCustom : {true, false}) {
        for (const bool clickCustomBox : {true, false}) {
            defaults().setBool(startCustom, P::Printer_UseCustomSettings);
            PrintingPane pane;
            const auto &o = pane.outletsForTesting();
            QCheckBox *box = clickCustomBox ? o.checkbox_Printer_UseCustomSettings
                                            : o.checkbox_Printer_UseDefaultTextfieldSettings;
            const auto where = ::testing::Message()
                               << "start " << startCustom << " custom box " << clickCustomBox;

            box->click();
            EXPECT_EQ(defaults().boolForKey(P::Printer_UseCustomSettings), !startCustom) << where;
            EXPECT_EQ(o.checkbox_Printer_UseCustomSettings->isChecked(), !startCustom) << where;
            EXPECT_EQ(o.checkbox_Printer_UseDefaultTextfieldSettings->isChecked(), startCustom)
                << where;

            box->click();
            EXPECT_EQ(defaults().boolForKey(P::Printer_UseCustomSettings), startCustom) << where;
            EXPECT_EQ(o.checkbox_Printer_UseCustomSettings->isChecked(), startCustom) << where;
            EXPECT_EQ(o.checkbox_Printer_UseDefaultTextfieldSettings->isChecked(), !startCustom)
                << where;
        }
    }
}

TEST_F(PrinterPreferencesPane, AnyPopUpStoresAllFive)
{
    const QString family = QFontDatabase::families().value(0);
    defaults().setString(family, P::Printer_FontType);
    PrintingPane pane;
    const auto &o = pane.outletsForTesting();

    // Quiet changes store nothing until one pop-up acts.
    o.popupButton_Printing_LineHeight->setCurrentIndex(5);
    o.popupButton_Printing_ParaHeight->setCurrentIndex(12);
    // setCurrentIndex raises no activated signal, so the stored line height is still the dash.
    EXPECT_EQ(defaults().stringForKey(P::Printer_LineHeight), QStringLiteral(" - "));

    // One pick writes all five pop-ups' current titles, the two quiet changes included: index 5 is
    // titled "5" and index 12 "12", since item n is titled n.
    pick(o.popupButton_Printing_ParaIndention, QStringLiteral("20"));
    EXPECT_EQ(defaults().stringForKey(P::Printer_FontType), family);
    EXPECT_EQ(defaults().stringForKey(P::Printer_FontSize), QStringLiteral("12"));
    EXPECT_EQ(defaults().stringForKey(P::Printer_LineHeight), QStringLiteral("5"));
    EXPECT_EQ(defaults().stringForKey(P::Printer_Paragraph_Height), QStringLiteral("12"));
    EXPECT_EQ(defaults().stringForKey(P::Printer_Paragraph_Indention), QStringLiteral("20"));
    // The size is stored with a string type, even though its title is a number.
    EXPECT_EQ(defaults().object(P::Printer_FontSize).typeId(), QMetaType::QString);

    // Picking the dash stores the dash itself, not an empty value.
    pick(o.popupButton_Printing_LineHeight, QStringLiteral(" - "));
    EXPECT_EQ(defaults().stringForKey(P::Printer_LineHeight), QStringLiteral(" - "));
}

// A family the system lacks shows as the family printed instead, and stays the
// setting until the user picks another.
TEST_F(PrinterPreferencesPane, FamilyWithoutItemShowsTheFamilyPrintedAndStaysChosen)
{
    defaults().setString(QStringLiteral("No Such Family Here"), P::Printer_FontType);
    PrintingPane pane;
    const auto &o = pane.outletsForTesting();
    const QString printed =
        PrintPlainText::printedFontFamily(QStringLiteral("No Such Family Here"));
    // The printed family must be installed, or the pop-up could not select it.
    ASSERT_TRUE(QFontDatabase::hasFamily(printed)) << printed.toStdString();
    EXPECT_EQ(o.popupButton_Printing_FontType->currentText(), printed);

    // A pick on another pop-up stores all five, yet the font setting keeps the missing family,
    // since the pop-up only shows the family printed instead.
    pick(o.popupButton_Printing_FontSize, QStringLiteral("14"));
    EXPECT_EQ(defaults().stringForKey(P::Printer_FontSize), QStringLiteral("14"));
    EXPECT_EQ(defaults().stringForKey(P::Printer_FontType), QStringLiteral("No Such Family Here"));

    // Only a pick on the family pop-up itself replaces the setting.
    pick(o.popupButton_Printing_FontType, printed);
    EXPECT_EQ(defaults().stringForKey(P::Printer_FontType), printed);
}

TEST_F(PrinterPreferencesPane, TextsComeFromTheStringTable)
{
    // In both languages the box text equals the table's entry for its key, and differs from the
    // bare key, so a missing entry would show.
    for (const char *language : {"en", "de"}) {
        StringsTable::setLanguage(QString::fromLatin1(language));
        PrintingPane pane;
        const QString box = pane.outletsForTesting().checkbox_Printer_UseCustomSettings->text();
        EXPECT_EQ(box, StringsTable::text(QStringLiteral("Printer_Preferences_Shared"),
                                          QStringLiteral("checkbox_Printer_UseCustomSettings")));
        EXPECT_NE(box, QStringLiteral("checkbox_Printer_UseCustomSettings")) << language;
    }
    // A pane keeps the texts of the language it was made under: the German pane is built before
    // switching back, and its second box differs from the English one.
    StringsTable::setLanguage(QStringLiteral("de"));
    PrintingPane german;
    StringsTable::setLanguage(QStringLiteral("en"));
    PrintingPane english;
    EXPECT_NE(german.outletsForTesting().checkbox_Printer_UseDefaultTextfieldSettings->text(),
              english.outletsForTesting().checkbox_Printer_UseDefaultTextfieldSettings->text());
}
