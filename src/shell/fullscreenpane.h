#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class FullScreenPane;
}
class UserDefaults;

// The full-screen pane: the full-screen mode's background colour or picture and the
// size of its text area, in the settings the mode reads.
class FullScreenPane : public QObject
{
    Q_OBJECT

public:
    explicit FullScreenPane(QObject *parent = nullptr);
    FullScreenPane(UserDefaults &defaults, QObject *parent = nullptr);
    ~FullScreenPane() override;

    // The pane's view. Whoever embeds it may own it; otherwise the pane deletes it.
    QWidget *preferenceView() const { return preferenceView_; }

    // Asks for an image file, starting in `startFolder`; an empty path when
    // cancelled. Tests answer in place of the open panel.
    using ImageChooser = std::function<QString(QWidget *parent, const QString &startFolder)>;
    void setImageChooserForTesting(ImageChooser chooser) { imageChooser_ = std::move(chooser); }

public Q_SLOTS:
    // Copies a chosen image to the support folder and names it in the settings.
    void selectBackgroundImage();

private:
    void setUp();

    UserDefaults &defaults_;
    std::unique_ptr<Ui::FullScreenPane> form_;
    QPointer<QWidget> preferenceView_;
    ImageChooser imageChooser_;
    // The folder of the picture chosen last: the stored path names our own copy.
    QString lastImageFolder_;
};
