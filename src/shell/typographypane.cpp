/*
 * Builds the typography preferences view in a parentless widget, fills it from the generated form,
 * localizes it, and then in setUp fills the quote-style pop-up, wires the spelling help button and
 * attaches a quick-help popover to two checkboxes. Binding to the defaults comes last, after the
 * form holds its items. The three slots announce their action name for the typography pane through
 * PreferenceFormBinder::announce, without passing this object. The view is deleted here unless an
 * embedding window has already deleted it.
 */
#include "shell/typographypane.h"

#include "shared/window/quickhelppopover.h"

#include "platform/userdefaults.h"
#include "shell/preferenceformbinder.h"

#include "ui_typographypane.h"

#include "editor/quotestylepairs.h"

#include <QComboBox>
#include <QPushButton>

namespace {
constexpr PreferenceBindings::Pane pane = PreferenceBindings::Pane::Typography;
} // namespace

TypographyPane::TypographyPane(QObject *parent) : TypographyPane(UserDefaults::standard(), parent)
{
}

TypographyPane::TypographyPane(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults), form_(std::make_unique<Ui::TypographyPane>())
{
    // Owned here until a window embeds it; the destructor deletes it if it lives.
    preferenceView_ = new QWidget;
    form_->setupUi(preferenceView_);
    // Texts come from the strings table named "Typo_Preferences_Shared".
    PreferenceFormBinder::localize(preferenceView_, QStringLiteral("Typo_Preferences_Shared"));
    setUp();
    PreferenceFormBinder::bind(pane, preferenceView_, this, defaults_);
}

TypographyPane::~TypographyPane()
{
    // The QPointer is null once the embedding window has deleted the view, and deleting null does
    // nothing.
    delete preferenceView_.data();
}

void TypographyPane::updateEditor()
{
    // announce receives only the pane and the name, no sender.
    PreferenceFormBinder::announce(pane, "updateEditor");
}

void TypographyPane::typography_Changes()
{
    PreferenceFormBinder::announce(pane, "typography_Changes");
}

void TypographyPane::showSpellingSuggestionHelp()
{
    PreferenceFormBinder::announce(pane, "showSpellingSuggestionHelp");
}

void TypographyPane::setUp()
{
    // One item per pair of quotation marks, in the order of their rows.
    for (int row = 0; row < QuoteStylePairs::count; ++row) {
        const QuoteStylePairs::Pair pair = QuoteStylePairs::pairForStyle(row);
        // Item index equals the style's row, labelled open tag, ellipsis, close tag.
        form_->popupbutton_QuoteStyle->addItem(pair.openTag + QStringLiteral(" \u2026 ") +
                                               pair.closeTag);
    }
    connect(form_->button_SpellingHelp, &QPushButton::clicked, this,
            &TypographyPane::showSpellingSuggestionHelp);
    // The popover is a child of the view, so it is deleted along with it.
    auto *quickHelpItem = new QuickHelpPopover(preferenceView_);
    quickHelpItem->attachButton(401, form_->checkbox_AutocorrectSpelling);
    quickHelpItem->attachButton(402, form_->checkbox_CheckSpelling);
}
