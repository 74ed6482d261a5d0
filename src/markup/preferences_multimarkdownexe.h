#pragma once

#include "markup/multimarkdownexemodel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace Ui {
class Preferences_MultiMarkdownExe;
}

// The preferences pane of the MultiMarkdown program: the form
// "preferences_multimarkdownexe.ui" over a MultiMarkdownExeModel.
class Preferences_MultiMarkdownExe : public QObject
{
    Q_OBJECT

public:
    // The folder of programs installed by hand, shown in the file manager.
    static constexpr const char *localProgramsFolder = "/usr/local/bin/";

    explicit Preferences_MultiMarkdownExe(QObject *parent = nullptr);
    ~Preferences_MultiMarkdownExe() override;

    // The pane's view. Whoever embeds it may own it; otherwise the pane deletes it.
    QWidget *preferenceView() const { return preferenceView_; }
    MultiMarkdownExeModel &model() { return model_; }

    // The form's controls.
    struct Outlets
    {
        QLabel *textfield_MMD_message = nullptr;
        QPushButton *button_MMD_Check = nullptr;
        QPushButton *button_MMD_CallWebsite = nullptr;
        QPushButton *button_MMD_ShowUSRBinFolder = nullptr;
    };
    const Outlets &outlets() const { return outlets_; }

public Q_SLOTS:
    void button_MMD_Check();
    void button_MMD_CallWebsite();
    void button_MMD_ShowUSRBinFolder();

private:
    void awakeFromNib();
    void refresh();

    MultiMarkdownExeModel model_;
    std::unique_ptr<Ui::Preferences_MultiMarkdownExe> form_;
    Outlets outlets_;
    QPointer<QWidget> preferenceView_;
};
