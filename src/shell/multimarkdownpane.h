#pragma once

#include "markup/window/multimarkdownpanemodel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace Ui {
class MultiMarkdownPane;
}

// The preferences pane of the MultiMarkdown program: the form
// "preferences_multimarkdownexe.ui" over a MultiMarkdownPaneModel.
class MultiMarkdownPane : public QObject
{
    Q_OBJECT

public:
    // The folder of programs installed by hand, shown in the file manager.
    static constexpr const char *localProgramsFolder = "/usr/local/bin/";

    explicit MultiMarkdownPane(QObject *parent = nullptr);
    ~MultiMarkdownPane() override;

    // The pane's view. Whoever embeds it may own it; otherwise the pane deletes it.
    QWidget *preferenceView() const { return preferenceView_; }
    MultiMarkdownPaneModel &model() { return model_; }

    // The form's controls.
    struct Outlets
    {
        QLabel *textfield_MMD_message = nullptr;
        QPushButton *button_MMD_Check = nullptr;
        QPushButton *button_MMD_CallWebsite = nullptr;
        QPushButton *button_MMD_ShowUSRBinFolder = nullptr;
    };
    // For tests only: the pane's controls.
    const Outlets &outletsForTesting() const { return outlets_; }

public Q_SLOTS:
    void button_MMD_Check();
    void button_MMD_CallWebsite();
    void button_MMD_ShowUSRBinFolder();

private:
    void setUp();
    void refresh();

    MultiMarkdownPaneModel model_;
    std::unique_ptr<Ui::MultiMarkdownPane> form_;
    Outlets outlets_;
    QPointer<QWidget> preferenceView_;
};
