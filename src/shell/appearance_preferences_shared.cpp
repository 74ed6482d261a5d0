/*
 * Builds the appearance preferences pane. The constructor creates a parentless view and fills it
 * from the generated form. It then localizes the view under the "Appearance_Preferences_Shared"
 * table, runs the awakeFromNib hook, and hands the view to PreferenceFormBinder for the Appearance
 * pane's bindings. Each of the three slots posts a notice named after itself for the Appearance
 * pane, with this object as the sender. The destructor deletes the view unless the view is already
 * gone.
 */
#include "shell/appearance_preferences_shared.h"

#include "platform/userdefaults.h"
#include "shell/preferenceformbinder.h"

#include "ui_appearance_preferences_shared.h"

namespace {
constexpr PreferenceBindings::Pane pane = PreferenceBindings::Pane::Appearance;
} // namespace

Appearance_Preferences_Shared::Appearance_Preferences_Shared(QObject *parent)
    : Appearance_Preferences_Shared(UserDefaults::standard(), parent)
{
}

Appearance_Preferences_Shared::Appearance_Preferences_Shared(UserDefaults &defaults,
                                                             QObject *parent)
    : QObject(parent), defaults_(defaults),
      form_(std::make_unique<Ui::Appearance_Preferences_Shared>())
{
    // Owned here until a window embeds it; the destructor deletes it if it lives.
    preferenceView_ = new QWidget;
    form_->setupUi(preferenceView_);
    PreferenceFormBinder::localize(preferenceView_,
                                   QStringLiteral("Appearance_Preferences_Shared"));
    awakeFromNib();
    // Binding comes last, after localizing and awakeFromNib, so whatever those steps put into the
    // form is already in place when the binder ties the controls to their settings.
    PreferenceFormBinder::bind(pane, preferenceView_, this, defaults_);
}

Appearance_Preferences_Shared::~Appearance_Preferences_Shared()
{
    // preferenceView_ is a QPointer, so if an embedding window has already destroyed the view,
    // data() is null and deleting it does nothing.
    delete preferenceView_.data();
}

void Appearance_Preferences_Shared::updateEntryListing()
{
    PreferenceFormBinder::postNotice(pane, "updateEntryListing", this);
}

void Appearance_Preferences_Shared::updateStrandsListing()
{
    PreferenceFormBinder::postNotice(pane, "updateStrandsListing", this);
}

void Appearance_Preferences_Shared::setupSidebarAction()
{
    PreferenceFormBinder::postNotice(pane, "setupSidebarAction", this);
}

void Appearance_Preferences_Shared::awakeFromNib() {}
