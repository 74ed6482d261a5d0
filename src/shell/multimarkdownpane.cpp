/*
 * Shows the MultiMarkdown preferences form in a widget the pane creates, titles it from the
 * Preferences_MultiMarkdownExe strings table, and routes its buttons. Check goes to the model, and
 * the other two open the download page and localProgramsFolder in the file manager. The model's
 * changed signal drives refresh, which copies the model's message and button title into the form.
 */
#include "shell/multimarkdownpane.h"

#include "platform/stringstable.h"
#include "platform/window/workspace.h"
#include "shared/window/weblinks.h"

#include "ui_multimarkdownpane.h"

namespace {
const QString formTable = QStringLiteral("Preferences_MultiMarkdownExe");
}

MultiMarkdownPane::MultiMarkdownPane(QObject *parent)
    : QObject(parent), form_(std::make_unique<Ui::MultiMarkdownPane>())
{
    // Owned here until a window embeds it; the destructor deletes it if it lives.
    preferenceView_ = new QWidget;
    // The outlets are taken after setupUi, which creates the controls they point to.
    form_->setupUi(preferenceView_);
    outlets_ = {form_->textfield_MMD_message, form_->button_MMD_Check,
                form_->button_MMD_CallWebsite, form_->button_MMD_ShowUSRBinFolder};
    setUp();
}

MultiMarkdownPane::~MultiMarkdownPane()
{
    // The QPointer reads null once an embedding window has deleted the view, and deleting null
    // does nothing.
    delete preferenceView_.data();
}

void MultiMarkdownPane::setUp()
{
    const Ui::MultiMarkdownPane &ui = *form_;
    ui.label_introduction->setText(StringsTable::text(formTable, QStringLiteral("introduction")));
    ui.button_MMD_CallWebsite->setText(
        StringsTable::text(formTable, QStringLiteral("button_MMD_CallWebsite")));
    ui.button_MMD_ShowUSRBinFolder->setText(
        StringsTable::text(formTable, QStringLiteral("button_MMD_ShowUSRBinFolder")));
    connect(ui.button_MMD_Check, &QPushButton::clicked, this, &MultiMarkdownPane::button_MMD_Check);
    connect(ui.button_MMD_CallWebsite, &QPushButton::clicked, this,
            &MultiMarkdownPane::button_MMD_CallWebsite);
    connect(ui.button_MMD_ShowUSRBinFolder, &QPushButton::clicked, this,
            &MultiMarkdownPane::button_MMD_ShowUSRBinFolder);
    connect(&model_, &MultiMarkdownPaneModel::changed, this, &MultiMarkdownPane::refresh);
    // changed is connected before this call, so the first labels already reach the form.
    model_.set_MMD_Interface_Labels();
}

void MultiMarkdownPane::refresh()
{
    form_->textfield_MMD_message->setText(model_.messageText());
    form_->button_MMD_Check->setText(model_.buttonTitle());
}

void MultiMarkdownPane::button_MMD_Check()
{
    model_.button_MMD_Check();
}

void MultiMarkdownPane::button_MMD_CallWebsite()
{
    WebLinks links;
    links.openMultiMarkdownDownloadPage();
}

void MultiMarkdownPane::button_MMD_ShowUSRBinFolder()
{
    Workspace::shared().openFile(QLatin1String(localProgramsFolder));
}
