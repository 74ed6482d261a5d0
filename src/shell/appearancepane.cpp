/*
 * Builds the appearance pane in the same order as the shared one: view from the form, localized,
 * the setUp hook, then bound for the Appearance pane. Its slots differ: they call
 * PreferenceFormBinder::announce with only the notice name and pass no sender.
 */
#include "shell/appearancepane.h"

#include "platform/userdefaults.h"
#include "shell/preferenceformbinder.h"

#include "ui_appearancepane.h"

namespace {
constexpr PreferenceBindings::Pane pane = PreferenceBindings::Pane::Appearance;
} // namespace

AppearancePane::AppearancePane(QObject *parent) : AppearancePane(UserDefaults::standard(), parent)
{
}

AppearancePane::AppearancePane(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults), form_(std::make_unique<Ui::AppearancePane>())
{
    // Owned here until a window embeds it; the destructor deletes it if it lives.
    preferenceView_ = new QWidget;
    form_->setupUi(preferenceView_);
    // The strings table is the shared pane's name, not this class's, so both appearance panes are
    // localized from the same table.
    PreferenceFormBinder::localize(preferenceView_,
                                   QStringLiteral("Appearance_Preferences_Shared"));
    setUp();
    PreferenceFormBinder::bind(pane, preferenceView_, this, defaults_);
}

AppearancePane::~AppearancePane()
{
    // The QPointer turns null once the view is destroyed elsewhere, and deleting null is a no-op,
    // so a view owned by a window is never deleted twice.
    delete preferenceView_.data();
}

void AppearancePane::updateEntryListing()
{
    PreferenceFormBinder::announce(pane, "updateEntryListing");
}

void AppearancePane::updateStrandsListing()
{
    PreferenceFormBinder::announce(pane, "updateStrandsListing");
}

void AppearancePane::setupSidebarAction()
{
    PreferenceFormBinder::announce(pane, "setupSidebarAction");
}

void AppearancePane::setUp() {}
