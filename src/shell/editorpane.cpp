#include "shell/editorpane.h"

#include "shared/window/quickhelppopover.h"

#include "platform/userdefaults.h"
#include "shell/preferenceformbinder.h"

#include "ui_editorpane.h"

#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "editor/tabactionpanel.h"
#include "shell/editorpreferencesmodel.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPushButton>

namespace {
constexpr PreferenceBindings::Pane pane = PreferenceBindings::Pane::Editor;
} // namespace

EditorPane::EditorPane(QObject *parent) : EditorPane(UserDefaults::standard(), parent) {}

EditorPane::EditorPane(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults), form_(std::make_unique<Ui::EditorPane>())
{
    // Owned here until a window embeds it; the destructor deletes it if it lives.
    preferenceView_ = new QWidget;
    form_->setupUi(preferenceView_);
    PreferenceFormBinder::localize(preferenceView_, QStringLiteral("Editor_Preferences_Shared"));
    setUp();
    PreferenceFormBinder::bind(pane, preferenceView_, this, defaults_);
    nameTheDrawnFont();
}

void EditorPane::nameTheDrawnFont()
{
    // A family this desktop lacks selects nothing in the list; the pop-up then names
    // the family the editor draws in instead of standing empty.
    const QFont font = EditorDefaults::fontForSettings(
        defaults_.stringForKey(QString::fromLatin1(EditorSettingKeys::TextViewFontStyle)), 0);
    form_->fontPopupButton->setPlaceholderText(QFontInfo(font).family());
}

EditorPane::~EditorPane()
{
    delete preferenceView_.data();
}

void EditorPane::updateEditor()
{
    PreferenceFormBinder::announce(pane, "updateEditor");
}

void EditorPane::updateEditorTextColor()
{
    PreferenceFormBinder::announce(pane, "updateEditorTextColor");
}

void EditorPane::updateEditorBackgroundColor()
{
    PreferenceFormBinder::announce(pane, "updateEditorBackgroundColor");
}

void EditorPane::updateEditorSelectedColor()
{
    PreferenceFormBinder::announce(pane, "updateEditorSelectedColor");
}

void EditorPane::cursor_Changes()
{
    PreferenceFormBinder::announce(pane, "cursor_Changes");
}

void EditorPane::ibeam_changes()
{
    PreferenceFormBinder::announce(pane, "ibeam_changes");
}

void EditorPane::setUp()
{
    Ui::EditorPane &ui = *form_;
    auto *quickHelpItem = new QuickHelpPopover(preferenceView_);
    quickHelpItem->attachButton(301, ui.popupbutton_IBeamColorSelection);
    quickHelpItem->attachButton(302, ui.colorwell_SelectedBackground);
    ui.fontPopupButton->clear();
    ui.fontPopupButton->addItems(QFontDatabase::families());
    ui.combobox_FontSize->clear();
    ui.combobox_FontSize->addItems(EditorPreferencesModel::fontSizeTitles());
    ui.lineheight->addItems(EditorPreferencesModel::spacingTitles());
    ui.paraSpacing->addItems(EditorPreferencesModel::spacingTitles());
    ui.paraIndention->addItems(EditorPreferencesModel::indentionTitles());
    ui.paddingTextFieldTB->addItems(EditorPreferencesModel::paddingTitles());
    ui.paddingTextFieldLR->addItems(EditorPreferencesModel::paddingTitles());
    // Pre-selection by title is the binder's: a stored value not in a list selects
    // nothing there.
    connect(ui.button_Reset, &QPushButton::clicked, this, &EditorPane::resetTextviewSettings);
    connect(ui.button_TabActions, &QPushButton::clicked, this,
            [] { TabActionPanel::showSharedPanel(); });
}

void EditorPane::resetTextviewSettings()
{
    EditorPreferencesModel::resetTextviewSettings(defaults_,
                                                  EditorPreferencesModel::currentSystemColours());
    // The controls follow their settings on their own; the font family may be one
    // this desktop lacks, which selects nothing.
    PreferenceFormBinder::refresh(pane, preferenceView_, defaults_);
    nameTheDrawnFont();
    updateEditor();
    ibeam_changes();
    cursor_Changes();
}
