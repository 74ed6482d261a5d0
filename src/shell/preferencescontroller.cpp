#include "shell/preferencescontroller.h"

#include "markup/markupinterpreter.h"
#include "markup/preferences_multimarkdownexe.h"
#include "platform/bundle.h"
#include "platform/stringstable.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QStackedWidget>

PreferencesController::PreferencesController(QObject *parent) : QObject(parent)
{
    // Owned here (deleted in the destructor unless something deleted it first).
    window_ = new QWidget(nullptr, Qt::Window);
    awakeFromNib();
}

PreferencesController::~PreferencesController()
{
    // The window owns the embedded views; the panes go first, then the window.
    delete markupInterpreter_;
    delete multiMarkdownExe_;
    delete window_.data();
}

void PreferencesController::awakeFromNib()
{
    window_->setWindowTitle(StringsTable::text(QStringLiteral("PreferencesController"),
                                               QStringLiteral("window_title")));
    auto *layout = new QHBoxLayout(window_);
    paneList_ = new QListWidget(window_);
    content_ = new QStackedWidget(window_);
    layout->addWidget(paneList_);
    layout->addWidget(content_, 1);
    paneList_->setMaximumWidth(180);

    markupInterpreter_ = new MarkupInterpreter(this);
    multiMarkdownExe_ = new Preferences_MultiMarkdownExe(this);
    // Same order as Pane.
    const std::pair<QString, QWidget *> panes[] = {
        {StringsTable::text(QStringLiteral("MarkupInterpreter"), QStringLiteral("title")),
         markupInterpreter_->preferenceView()},
        {StringsTable::text(QStringLiteral("Preferences_MultiMarkdownExe"),
                            QStringLiteral("title")),
         multiMarkdownExe_->preferenceView()},
    };
    for (const auto &[title, view] : panes) {
        paneList_->addItem(title);
        content_->addWidget(view);
    }
    connect(paneList_, &QListWidget::currentRowChanged, content_, &QStackedWidget::setCurrentIndex);
    paneList_->setCurrentRow(MarkupInterpreterPane);
}

void PreferencesController::showPane(Pane pane)
{
    paneList_->setCurrentRow(pane);
    window_->show();
    window_->raise();
}

PreferencesController::Pane PreferencesController::currentPane() const
{
    return Pane(content_->currentIndex());
}
