#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The user default holding the file name of the chosen sheet inside the style folder.
inline constexpr char SelectedCSSStyle[] = "SelectedCSSStyle";

// The list of preview style sheets: every entry of the style folder, which the user
// can add to, remove from, or restore to the built-in set. The panel that shows the
// list (StyleSheetPanel) is only glue: the list, the selection and every file
// operation live here.
class StyleSheetController : public QObject
{
    Q_OBJECT

public:
    // Asks the user for style sheets to add; answers their paths, nothing when the
    // user cancels.
    using FileChooser = std::function<QStringList(const QString &title, const QString &message)>;

    // The folder "BuiltInStyleSheets" of the support folder.
    static QString defaultStyleFolder();

    // Works on `styleFolder` (the default one when empty). Loads nothing yet: that
    // is setUp's job, once whoever shows the list is listening.
    explicit StyleSheetController(const QString &styleFolder = QString(),
                                  QObject *parent = nullptr);
    ~StyleSheetController() override;

    QString styleFolder() const { return styleFolder_; }
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    // Loads the list for the first time.
    void setUp();
    // Rebuilds the list from the folder and selects the chosen sheet (else row 0).
    void loadItems();

    const QStringList &displayItems() const { return displayItems_; }
    // -1 when nothing is selected (only when the list is empty).
    int selectedRow() const { return selectedRow_; }

    // The user selected `row` (-1: nothing, which counts as row 0): that sheet
    // becomes the chosen one.
    void tableViewSelectionDidChange(int row);

public Q_SLOTS:
    // Copies sheets the user chooses into the folder; never replaces one.
    void addNewCSSStyle();
    // Deletes the selected sheet's file at once, without asking.
    void removeCSSStyle();
    // After a warning, replaces everything in the folder with the built-in sheets.
    void resetCSSStyles();

Q_SIGNALS:
    // The list or its selection changed; the view shows displayItems and selectedRow.
    void itemsReloaded();

private:
    // Copies a file into the folder under `name`; the copy is left readable by all
    // and writable by the user, whatever the source's mode was.
    bool copyIntoFolder(const QString &source, const QString &name) const;
    bool ensureFolder() const;

    QString styleFolder_;
    QStringList displayItems_;
    int selectedRow_ = -1;
    FileChooser chooser_;
};
