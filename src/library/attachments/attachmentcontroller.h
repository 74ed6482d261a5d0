#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class AttachmentFolderModel;
class AttachmentPane;
class AttachmentPreviewPanel;
class QAbstractButton;
class QSplitter;
class QToolButton;
class ShownNotebook;
class UserDefaults;

// The attachments of the main window: the pane beside the editor with its model,
// the preview panel, the toolbar button that opens and closes the pane and the
// counter beside it. It follows the current note through setNoteTitle (the main
// window's currentNoteTitleChanged), opens and closes the pane on the model's
// auto-toggle signals, and answers the
// pane's commands (also as a responder of the window).
class AttachmentController : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QWidget *window = nullptr;
        // The pane is added at its end, beside the editor.
        QSplitter *splitter = nullptr;
        QAbstractButton *toggleButton = nullptr;
    };

    // The attachments are those of notes in `notebook`'s folder.
    AttachmentController(UserDefaults &defaults, const Widgets &widgets,
                         const ShownNotebook &notebook, QObject *parent = nullptr);
    ~AttachmentController() override;

    AttachmentFolderModel &model() const { return *model_; }
    AttachmentPane *pane() const { return pane_; }
    QToolButton *counter() const { return counter_; }
    bool paneIsOpen() const;

    // What a refused step sounds like (the system beep unless replaced).
    void setBeepForTesting(std::function<void()> beep) { beep_ = std::move(beep); }
    // Asks for files to add (a file dialog unless replaced); empty: cancelled.
    void setFileChooser(std::function<QStringList(QWidget *parent)> chooser)
    {
        chooser_ = std::move(chooser);
    }

    // ---- For tests only: nothing in the program calls these ----
    // Made when first shown.
    AttachmentPreviewPanel *previewPanel() const;

public Q_SLOTS:
    // Opens or closes the pane: "toggle", "autoOpen" or "autoClose".
    void attachmentViewPerform(const QString &mode);
    void toggleAdditionalViews(QObject *sender = nullptr);
    void autoOpenAttachmentView();
    void autoCloseAttachmentView();

    // The note shown is `title` ("" for none).
    void setNoteTitle(const QString &title);
    // Lists the folder again (a note may have been written meanwhile), and refreshes
    // an open preview.
    void reloadTheAttachments();

    // Asks for files and adds them; the pane's bar and menu run the row commands
    // below with the row they were given.
    void addNewAttachments(QObject *sender = nullptr);
    void removeAttachmentAtIndex(int row);
    void quicklookAttachmentAtIndex(int row);
    void showInFileManagerAttachmentWithIndex(int row);
    void openWithDefaultApplicationAttachmentWithIndex(int row);

    // The preview panel: opens it (or closes it when it is open), follows the
    // selection, steps up and down.
    void showAndDisplayPseudoQuicklook();
    void pseudoquicklookItemDidChange();
    void goItemUp();
    void goItemDown();

Q_SIGNALS:
    // Attachments were added or removed (the note list's paperclip follows).
    void attachmentsChanged();

private:
    void setPaneOpen(bool open);
    void openWithDefaultApplication(const QString &path);
    void updateCounter();
    AttachmentPreviewPanel *ensurePanel();
    void beep();

    UserDefaults &defaults_;
    Widgets widgets_;
    AttachmentFolderModel *model_ = nullptr;
    AttachmentPane *pane_ = nullptr;
    QPointer<AttachmentPreviewPanel> panel_;
    QToolButton *counter_ = nullptr;
    std::function<void()> beep_;
    std::function<QStringList(QWidget *)> chooser_;
};
