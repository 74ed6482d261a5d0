/*
 * Builds the MultiMarkdown preferences pane and keeps it in step with its model. The constructor
 * creates the view from the generated form, records its controls as outlets and wires the buttons.
 * The Check button is passed to the model, and each changed signal from the model makes refresh
 * copy its message and button title into the form. The other two buttons open the tool's download
 * link and the local programs folder.
 */
#include "markup/preferences_multimarkdownexe.h"

#include "platform/stringstable.h"
#include "platform/workspace.h"
#include "shared/quendra_links.h"

#include "ui_preferences_multimarkdownexe.h"

namespace {
const QString formTable = QStringLiteral("Preferences_MultiMarkdownExe");
}

Preferences_MultiMarkdownExe::Preferences_MultiMarkdownExe(QObject *parent)
    : QObject(parent), form_(std::make_unique<Ui::Preferences_MultiMarkdownExe>())
{
    // Owned here until a window embeds it; the destructor deletes it if it lives.
    preferenceView_ = new QWidget;
    form_->setupUi(preferenceView_);
    // Filled only after setupUi, since the form creates these widgets.
    outlets_ = {form_->textfield_MMD_message, form_->button_MMD_Check,
                form_->button_MMD_CallWebsite, form_->button_MMD_ShowUSRBinFolder};
    awakeFromNib();
}

Preferences_MultiMarkdownExe::~Preferences_MultiMarkdownExe()
{
    // QPointer reads null once an embedding window has deleted the view, and deleting null does
    // nothing, so a view already deleted elsewhere is not deleted again.
    delete preferenceView_.data();
}

void Preferences_MultiMarkdownExe::awakeFromNib()
{
    const Ui::Preferences_MultiMarkdownExe &ui = *form_;
    ui.label_introduction->setText(StringsTable::text(formTable, QStringLiteral("introduction")));
    ui.button_MMD_CallWebsite->setText(
        StringsTable::text(formTable, QStringLiteral("button_MMD_CallWebsite")));
    ui.button_MMD_ShowUSRBinFolder->setText(
        StringsTable::text(formTable, QStringLiteral("button_MMD_ShowUSRBinFolder")));
    connect(ui.button_MMD_Check, &QPushButton::clicked, this,
            &Preferences_MultiMarkdownExe::button_MMD_Check);
    connect(ui.button_MMD_CallWebsite, &QPushButton::clicked, this,
            &Preferences_MultiMarkdownExe::button_MMD_CallWebsite);
    connect(ui.button_MMD_ShowUSRBinFolder, &QPushButton::clicked, this,
            &Preferences_MultiMarkdownExe::button_MMD_ShowUSRBinFolder);
    connect(&model_, &MultiMarkdownExeModel::changed, this, &Preferences_MultiMarkdownExe::refresh);
    // Comes after the connect to changed, so any change it signals reaches the form through
    // refresh.
    model_.set_MMD_Interface_Labels();
}

void Preferences_MultiMarkdownExe::refresh()
{
    form_->textfield_MMD_message->setText(model_.messageText());
    form_->button_MMD_Check->setText(model_.buttonTitle());
}

void Preferences_MultiMarkdownExe::button_MMD_Check()
{
    model_.button_MMD_Check();
}

void Preferences_MultiMarkdownExe::button_MMD_CallWebsite()
{
    Quendra_Links links;
    links.mmd_Terminal_Tool_Download_Link();
}

void Preferences_MultiMarkdownExe::button_MMD_ShowUSRBinFolder()
{
    Workspace::shared().openFile(QLatin1String(localProgramsFolder));
}
