/*
 * Builds the editor preferences pane in the same order as the appearance one. The view is made
 * from the form and localized under "Editor_Preferences_Shared". awakeFromNib then fills the
 * pop-ups and connects Reset, and PreferenceFormBinder binds the view for the Editor pane. Each of
 * the seven update slots posts a notice named after itself, with this object as the sender. Reset
 * writes the editor defaults with the palette's current colours, then refreshes the bound controls
 * and posts the editor, I-beam and caret notices.
 */
#include "shell/editor_preferences_shared.h"

#include "platform/userdefaults.h"
#include "shell/preferenceformbinder.h"

#include "ui_editor_preferences_shared.h"

#include "editor/editorsettingkeys.h"
#include "shell/editorpreferencesmodel.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QPushButton>

namespace {
constexpr PreferenceBindings::Pane pane = PreferenceBindings::Pane::Editor;
} // namespace

Editor_Preferences_Shared::Editor_Preferences_Shared(QObject *parent)
    : Editor_Preferences_Shared(UserDefaults::standard(), parent)
{
}

Editor_Preferences_Shared::Editor_Preferences_Shared(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults), form_(std::make_unique<Ui::Editor_Preferences_Shared>())
{
    // Owned here until a window embeds it; the destructor deletes it if it lives.
    preferenceView_ = new QWidget;
    form_->setupUi(preferenceView_);
    PreferenceFormBinder::localize(preferenceView_, QStringLiteral("Editor_Preferences_Shared"));
    // awakeFromNib must run before bind: the pop-ups have to hold their titles before the binder
    // can pick the stored value among them.
    awakeFromNib();
    PreferenceFormBinder::bind(pane, preferenceView_, this, defaults_);
}

Editor_Preferences_Shared::~Editor_Preferences_Shared()
{
    delete preferenceView_.data();
}

void Editor_Preferences_Shared::updateEditor()
{
    PreferenceFormBinder::postNotice(pane, "updateEditor", this);
}

void Editor_Preferences_Shared::updateEditorTextColor()
{
    PreferenceFormBinder::postNotice(pane, "updateEditorTextColor", this);
}

void Editor_Preferences_Shared::updateEditorBackgroundColor()
{
    PreferenceFormBinder::postNotice(pane, "updateEditorBackgroundColor", this);
}

void Editor_Preferences_Shared::updateEditorSelectedColor()
{
    PreferenceFormBinder::postNotice(pane, "updateEditorSelectedColor", this);
}

void Editor_Preferences_Shared::cursor_Changes()
{
    PreferenceFormBinder::postNotice(pane, "cursor_Changes", this);
}

void Editor_Preferences_Shared::ibeam_changes()
{
    PreferenceFormBinder::postNotice(pane, "ibeam_changes", this);
}

void Editor_Preferences_Shared::highlightLineSetup()
{
    PreferenceFormBinder::postNotice(pane, "highlightLineSetup", this);
}

void Editor_Preferences_Shared::awakeFromNib()
{
    Ui::Editor_Preferences_Shared &ui = *form_;
    // Only the font and size lists are cleared first. The family list comes from the installed
    // fonts, so it differs from one desktop to another.
    ui.fontPopupButton->clear();
    ui.fontPopupButton->addItems(QFontDatabase::families());
    ui.combobox_FontSize->clear();
    ui.combobox_FontSize->addItems(EditorPreferencesModel::fontSizeTitles());
    // These four lists are not cleared, so their titles go after any items the form already holds.
    ui.lineheight->addItems(EditorPreferencesModel::spacingTitles());
    ui.paraSpacing->addItems(EditorPreferencesModel::spacingTitles());
    ui.paraIndention->addItems(EditorPreferencesModel::indentionTitles());
    ui.paddingTextFieldTB->addItems(EditorPreferencesModel::paddingTitles());
    ui.paddingTextFieldLR->addItems(EditorPreferencesModel::paddingTitles());
    // Pre-selection by title is the binder's: a stored value not in a list selects
    // nothing there.
    connect(ui.button_Reset, &QPushButton::clicked, this,
            &Editor_Preferences_Shared::resetTextviewSettings);
}

void Editor_Preferences_Shared::resetTextviewSettings()
{
    // The colours are taken from the application palette at the moment of the reset, so the stored
    // colours depend on the palette in use then.
    EditorPreferencesModel::resetTextviewSettings(defaults_,
                                                  EditorPreferencesModel::currentSystemColours());
    // The controls follow their settings on their own; the font family may be one
    // this desktop lacks, which selects nothing.
    PreferenceFormBinder::refresh(pane, preferenceView_, defaults_);
    // The notices go out only once the settings are written and the controls refreshed, so
    // whatever acts on them reads the reset values.
    updateEditor();
    ibeam_changes();
    cursor_Changes();
}
