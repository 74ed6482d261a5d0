/*
 * Builds the typography preferences view in a widget that has no parent, fills it from the
 * generated form, localizes it, fills the quote-style pop-up, wires the help button, and only then
 * binds the controls to the defaults. The three slots hand their action name and this object to
 * PreferenceFormBinder::postNotice for the typography pane. The view is owned by whoever embeds
 * it, or deleted here when it still exists.
 */
#include "shell/typo_preferences_shared.h"

#include "platform/userdefaults.h"
#include "shell/preferenceformbinder.h"

#include "ui_typo_preferences_shared.h"

#include "editor/quotestylepairs.h"

#include <QComboBox>
#include <QPushButton>

namespace {
constexpr PreferenceBindings::Pane pane = PreferenceBindings::Pane::Typography;
} // namespace

Typo_Preferences_Shared::Typo_Preferences_Shared(QObject *parent)
    : Typo_Preferences_Shared(UserDefaults::standard(), parent)
{
}

Typo_Preferences_Shared::Typo_Preferences_Shared(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults), form_(std::make_unique<Ui::Typo_Preferences_Shared>())
{
    // Owned here until a window embeds it; the destructor deletes it if it lives.
    preferenceView_ = new QWidget;
    form_->setupUi(preferenceView_);
    // The form's texts come from the strings table named "Typo_Preferences_Shared".
    PreferenceFormBinder::localize(preferenceView_, QStringLiteral("Typo_Preferences_Shared"));
    awakeFromNib();
    // Binding comes after awakeFromNib, so the quote pop-up already holds its items when bind sees
    // the form.
    PreferenceFormBinder::bind(pane, preferenceView_, this, defaults_);
}

Typo_Preferences_Shared::~Typo_Preferences_Shared()
{
    // The QPointer is null once an embedding window has deleted the view, and deleting null does
    // nothing.
    delete preferenceView_.data();
}

void Typo_Preferences_Shared::updateEditor()
{
    // Passes this object along with the pane and the action name.
    PreferenceFormBinder::postNotice(pane, "updateEditor", this);
}

void Typo_Preferences_Shared::typography_Changes()
{
    PreferenceFormBinder::postNotice(pane, "typography_Changes", this);
}

void Typo_Preferences_Shared::showSpellingSuggestionHelp()
{
    PreferenceFormBinder::postNotice(pane, "showSpellingSuggestionHelp", this);
}

void Typo_Preferences_Shared::awakeFromNib()
{
    // One item per pair of quotation marks, in the order of their rows.
    for (int row = 0; row < QuoteStylePairs::count; ++row) {
        const QuoteStylePairs::Pair pair = QuoteStylePairs::pairForStyle(row);
        // Item index equals the style's row, labelled open tag, space, ellipsis, space, close tag.
        form_->popupbutton_QuoteStyle->addItem(pair.openTag + QStringLiteral(" \u2026 ") +
                                               pair.closeTag);
    }
    connect(form_->button_SpellingHelp, &QPushButton::clicked, this,
            &Typo_Preferences_Shared::showSpellingSuggestionHelp);
}
