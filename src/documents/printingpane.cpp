#include "documents/printingpane.h"

#include "documents/printplaintext.h"
#include "documents/printsettingkeys.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/window/quickhelppopover.h"

#include "ui_printingpane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>

namespace {

const QString formTable = QStringLiteral("Printer_Preferences_Shared");

// Item 0 is the NotSet title, then one title per whole point; numberTitles(20) gives 21 titles:
// NotSet, "1", …, "20".
QStringList numberTitles(int last)
{
    QStringList titles{QString::fromLatin1(PrintSettingKeys::NotSet)};
    for (int n = 1; n <= last; ++n)
        titles.append(QString::number(n));
    return titles;
}

// Selects the item titled as the setting reads; none when no title matches.
void selectTitle(QComboBox *popup, const char *key)
{
    popup->setCurrentIndex(
        popup->findText(UserDefaults::standard().stringForKey(key), Qt::MatchExactly));
}

// Stores the title of the selected item. With none selected the key is removed, so
// that the setting reads its fall-back again rather than an empty text.
void storeTitle(const QComboBox *popup, const char *key)
{
    if (popup->currentIndex() < 0)
        UserDefaults::standard().removeObject(key);
    else
        UserDefaults::standard().setString(popup->currentText(), key);
}

} // namespace

QStringList PrintingPane::fontSizeTitles()
{
    return {QStringLiteral("6"),  QStringLiteral("7"),  QStringLiteral("8"),  QStringLiteral("9"),
            QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13"),
            QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"),
            QStringLiteral("22"), QStringLiteral("24"), QStringLiteral("26"), QStringLiteral("28"),
            QStringLiteral("32"), QStringLiteral("36"), QStringLiteral("40"), QStringLiteral("44"),
            QStringLiteral("48"), QStringLiteral("56"), QStringLiteral("70"), QStringLiteral("84")};
}

PrintingPane::PrintingPane(QObject *parent)
    : QObject(parent), form_(std::make_unique<Ui::PrintingPane>())
{
    // Owned here until a window embeds it; the destructor deletes it if it lives.
    preferenceView_ = new QWidget;
    // The form's controls become children of preferenceView_, so they live and die with the view,
    // and so do the pointers kept in outlets_.
    form_->setupUi(preferenceView_);
    (new QuickHelpPopover(preferenceView_))
        ->attachButton(1001, form_->checkbox_Printer_UseDefaultTextfieldSettings);
    outlets_ = {form_->checkbox_Printer_UseDefaultTextfieldSettings,
                form_->checkbox_Printer_UseCustomSettings,
                form_->popupButton_Printing_FontType,
                form_->popupButton_Printing_FontSize,
                form_->popupButton_Printing_LineHeight,
                form_->popupButton_Printing_ParaHeight,
                form_->popupButton_Printing_ParaIndention};
    setUp();
}

PrintingPane::~PrintingPane()
{
    // When an embedding window has already deleted the view, the QPointer reads null and deleting
    // null does nothing.
    delete preferenceView_.data();
}

void PrintingPane::setUp()
{
    namespace K = PrintSettingKeys;
    const Ui::PrintingPane &ui = *form_;
    // Each text is looked up by the control's name in the table named formTable.
    const auto text = [](const char *key) {
        return StringsTable::text(formTable, QString::fromLatin1(key));
    };
    ui.label_introduction->setText(text("introduction"));
    ui.checkbox_Printer_UseDefaultTextfieldSettings->setText(
        text("checkbox_Printer_UseDefaultTextfieldSettings"));
    ui.checkbox_Printer_UseCustomSettings->setText(text("checkbox_Printer_UseCustomSettings"));
    ui.label_FontType->setText(text("label_FontType"));
    ui.label_FontSize->setText(text("label_FontSize"));
    ui.label_LineHeight->setText(text("label_LineHeight"));
    ui.label_ParaHeight->setText(text("label_ParaHeight"));
    ui.label_ParaIndention->setText(text("label_ParaIndention"));
    ui.label_points->setText(text("label_points"));

    const QComboBox *const popups[] = {
        ui.popupButton_Printing_FontType, ui.popupButton_Printing_FontSize,
        ui.popupButton_Printing_LineHeight, ui.popupButton_Printing_ParaHeight,
        ui.popupButton_Printing_ParaIndention};
    // Clearing first drops any items the form itself carries, so each pop-up holds only the titles
    // added below.
    for (QComboBox *popup : {ui.popupButton_Printing_FontType, ui.popupButton_Printing_FontSize,
                             ui.popupButton_Printing_LineHeight, ui.popupButton_Printing_ParaHeight,
                             ui.popupButton_Printing_ParaIndention})
        popup->clear();
    ui.popupButton_Printing_FontType->addItems(QFontDatabase::families());
    ui.popupButton_Printing_FontSize->addItems(fontSizeTitles());
    ui.popupButton_Printing_LineHeight->addItems(numberTitles(20));
    ui.popupButton_Printing_ParaHeight->addItems(numberTitles(20));
    ui.popupButton_Printing_ParaIndention->addItems(numberTitles(60));

    selectTitle(ui.popupButton_Printing_FontType, K::Printer_FontType);
    // A family the system lacks is printed in the standard font: that is what shows.
    if (ui.popupButton_Printing_FontType->currentIndex() < 0) {
        // If the standard font's family is not listed either, this stays -1, nothing is selected
        // and the pop-up then stores like any other.
        standInFamily_ = ui.popupButton_Printing_FontType->findText(
            PrintPlainText::printedFontFamily(
                UserDefaults::standard().stringForKey(K::Printer_FontType)),
            Qt::MatchExactly);
        ui.popupButton_Printing_FontType->setCurrentIndex(standInFamily_);
    }
    selectTitle(ui.popupButton_Printing_FontSize, K::Printer_FontSize);
    selectTitle(ui.popupButton_Printing_LineHeight, K::Printer_LineHeight);
    selectTitle(ui.popupButton_Printing_ParaHeight, K::Printer_Paragraph_Height);
    selectTitle(ui.popupButton_Printing_ParaIndention, K::Printer_Paragraph_Indention);

    // The two boxes always show opposite states of the one stored flag.
    const bool custom = UserDefaults::standard().boolForKey(K::Printer_UseCustomSettings);
    ui.checkbox_Printer_UseCustomSettings->setChecked(custom);
    ui.checkbox_Printer_UseDefaultTextfieldSettings->setChecked(!custom);

    // Only what the user does is an action; filling and selecting above are not.
    connect(ui.checkbox_Printer_UseDefaultTextfieldSettings, &QCheckBox::clicked, this,
            &PrintingPane::printer_ModeSelection);
    connect(ui.checkbox_Printer_UseCustomSettings, &QCheckBox::clicked, this,
            &PrintingPane::printer_ModeSelection);
    // A family the user picks is stored, whichever it is.
    connect(ui.popupButton_Printing_FontType, &QComboBox::activated, this,
            [this] { standInFamily_ = -1; });
    // Qt calls slots in the order they were connected, so for the font pop-up the lambda above
    // clears standInFamily_ before storePrintChoices tests it; connected the other way round, a
    // first pick of a family would not be stored.
    for (const QComboBox *popup : popups)
        connect(popup, &QComboBox::activated, this, &PrintingPane::storePrintChoices);
}

void PrintingPane::printer_ModeSelection()
{
    namespace K = PrintSettingKeys;
    // The stored flag, not the clicked box's new state, decides the result, so clicking either box
    // flips the mode. With the flag true, custom ends unchecked, the editor box checked and the
    // flag false.
    const bool wasCustom = UserDefaults::standard().boolForKey(K::Printer_UseCustomSettings);
    form_->checkbox_Printer_UseCustomSettings->setChecked(!wasCustom);
    form_->checkbox_Printer_UseDefaultTextfieldSettings->setChecked(wasCustom);
    UserDefaults::standard().setBool(!wasCustom, K::Printer_UseCustomSettings);
}

void PrintingPane::storePrintChoices()
{
    namespace K = PrintSettingKeys;
    storeTitle(form_->popupButton_Printing_FontSize, K::Printer_FontSize);
    if (standInFamily_ < 0)
        storeTitle(form_->popupButton_Printing_FontType, K::Printer_FontType);
    storeTitle(form_->popupButton_Printing_LineHeight, K::Printer_LineHeight);
    storeTitle(form_->popupButton_Printing_ParaHeight, K::Printer_Paragraph_Height);
    storeTitle(form_->popupButton_Printing_ParaIndention, K::Printer_Paragraph_Indention);
}
