/*
 * Tests the style-sheet controller against a CSSStyles folder inside a temporary directory. Each
 * test writes files there, builds a controller on a folder and calls setUp, then drives row
 * selection, adding, removing or resetting. Results are read from the controller's display items
 * and selected row, the SelectedCSSStyle setting, and the folder's entries and permissions. The
 * test also checks the changed notices of the shared StyleSheetChoice, which SetUp records in
 * posted_ with the object that sent each one. Dialogs go through a file chooser set on the
 * controller and a ScriptedAlertPresenter whose queued responses and recorded requests the remove
 * and reset tests use.
 */
#include "documents/builtinstylesheets.h"
#include "documents/stylesheetchoice.h"
#include "documents/stylesheetcontroller.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// The file names of the built-in sheets, in list order.
QStringList builtInStyleFiles()
{
    QStringList files;
    // Keeps the order of availableStylesNames, which the reset test compares with the sorted
    // folder listing.
    for (const QString &name : BuiltInStyleSheets::availableStylesNames())
        files << name + QStringLiteral(".css");
    return files;
}

// Owner read and write, group and others read. The Owner and User flags are both listed because
// the files belong to the user running the test.
constexpr QFile::Permissions mode0644 = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                        QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;

QStringList entries(const QString &folder)
{
    // Includes hidden and system entries, so a stray file of any kind shows up in a comparison.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class StyleSheetControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        ASSERT_TRUE(scratch_.isValid());
        // The fixture folder is created up front; tests that need a missing folder use other paths
        // under scratch_.
        folder_ = scratch_.path() + QStringLiteral("/CSSStyles");
        QDir().mkpath(folder_);
        // observer_ is the context object, so the connection ends with the fixture. posted_ keeps
        // each sender in the order the notices arrived.
        QObject::connect(&StyleSheetChoice::shared(), &StyleSheetChoice::changed, &observer_,
                         [this](QObject *by) { posted_.append(by); });
    }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }

    void put(const QString &name, const QByteArray &bytes = "body {}\n")
    {
        // The default content is a minimal rule, so tests that only need a name to exist can leave
        // out the bytes.
        TestSupport::writeFile(folder_ + QLatin1Char('/') + name, bytes);
    }
    QString source(const QString &name, const QByteArray &bytes)
    {
        // Sources live in a separate chosen folder outside the controller's folder, so a copy into
        // it can be observed.
        const QString path = scratch_.path() + QStringLiteral("/chosen/") + name;
        TestSupport::writeFile(path, bytes);
        return path;
    }
    std::optional<QString> selected() const
    {
        // Gives an empty optional when the key was never written, which is distinct from an empty
        // string.
        return UserDefaults::standard().optionalString(QString::fromLatin1(SelectedCSSStyle));
    }
    void choose(const QString &name) const
    {
        UserDefaults::standard().setString(name, QString::fromLatin1(SelectedCSSStyle));
    }

    QTemporaryDir scratch_;
    QString folder_;
    QObject observer_;
    QList<QObject *> posted_;
};

TEST_F(StyleSheetControllerTest, ListsEveryEntryHiddenIncludedSortedWithoutRegardToCase)
{
    for (const char *name : {"b.css", "Ab.css", "aa.css", ".hidden.css", "Zeta.css", "c.CSS"})
        put(QString::fromLatin1(name));
    QDir().mkdir(folder_ + QStringLiteral("/folder"));

    StyleSheetController controller(folder_);
    controller.setUp();

    // The order ignores case (aa before Ab, folder before Zeta). It keeps the hidden file and the
    // subfolder, and it does not filter on the .css extension.
    const QStringList expected{QStringLiteral(".hidden.css"), QStringLiteral("aa.css"),
                               QStringLiteral("Ab.css"),      QStringLiteral("b.css"),
                               QStringLiteral("c.CSS"),       QStringLiteral("folder"),
                               QStringLiteral("Zeta.css")};
    EXPECT_EQ(controller.displayItems(), expected);
}

TEST_F(StyleSheetControllerTest, LoadSelectsTheChosenSheetOrRowZero)
{
    struct Case
    {
        const char *what;
        std::optional<QString> setting;
        int row;
        QString stored;
    };
    // Each case gives the stored name, the expected row and the setting afterwards. The list reads
    // Delicious, Markup, Standard, so Markup is row 1. An absent or unmatched name selects row 0
    // and writes that row's name back.
    const Case cases[] = {
        {"present", QStringLiteral("Markup.css"), 1, QStringLiteral("Markup.css")},
        {"absent", std::nullopt, 0, QStringLiteral("Delicious.css")},
        {"missing from the folder", QStringLiteral("Gone.css"), 0, QStringLiteral("Delicious.css")},
        // The name must match exactly, case included.
        {"other case", QStringLiteral("markup.css"), 0, QStringLiteral("Delicious.css")},
    };
    put(QStringLiteral("Standard.css"));
    put(QStringLiteral("Markup.css"));
    put(QStringLiteral("Delicious.css"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from empty defaults, so one case's choice does not carry into the next.
        UserDefaults::resetStandardForTesting();
        if (c.setting)
            choose(*c.setting);
        posted_.clear();

        StyleSheetController controller(folder_);
        // The spy is attached before setUp, because loading is what must emit the reload.
        QSignalSpy reloads(&controller, &StyleSheetController::itemsReloaded);
        controller.setUp();

        EXPECT_EQ(controller.selectedRow(), c.row);
        EXPECT_EQ(selected(), c.stored);
        // Exactly one change notice per load, and it must be sent by this controller.
        ASSERT_EQ(posted_.size(), 1);
        EXPECT_EQ(posted_.first(), &controller);
        EXPECT_GE(reloads.count(), 1);
    }
}

TEST_F(StyleSheetControllerTest, EmptyOrMissingFolderSelectsNothingAndPostsNothing)
{
    choose(QStringLiteral("Standard_Light.css"));
    // The empty fixture folder, then a path that does not exist.
    for (const QString &folder : {folder_, scratch_.path() + QStringLiteral("/nowhere")}) {
        StyleSheetController controller(folder);
        controller.setUp();
        EXPECT_TRUE(controller.displayItems().isEmpty());
        EXPECT_EQ(controller.selectedRow(), -1);
        // Selecting and removing on an empty list must neither change the setting nor post a
        // notice.
        controller.tableViewSelectionDidChange(0);
        controller.removeCSSStyle();
    }
    EXPECT_TRUE(posted_.isEmpty());
    EXPECT_EQ(selected(), QStringLiteral("Standard_Light.css"));
    // Neither loading nor removing may create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(scratch_.path() + QStringLiteral("/nowhere")));
}

TEST_F(StyleSheetControllerTest, SelectingARowStoresItAndPostsTheReload)
{
    put(QStringLiteral("a.css"));
    put(QStringLiteral("b.css"));
    put(QStringLiteral("c.css"));
    choose(QStringLiteral("a.css"));
    StyleSheetController controller(folder_);
    controller.setUp();
    // Notices from setUp are cleared, so only those from the two selections are counted.
    posted_.clear();
    QSignalSpy reloads(&controller, &StyleSheetController::itemsReloaded);

    controller.tableViewSelectionDidChange(2);
    EXPECT_EQ(selected(), QStringLiteral("c.css"));
    EXPECT_EQ(controller.selectedRow(), 2);
    // A valid row chosen by the view needs no reload sent back to it.
    EXPECT_EQ(reloads.count(), 0);

    // No row (or one outside the list) stands for row 0, and the view is told.
    controller.tableViewSelectionDidChange(-1);
    EXPECT_EQ(selected(), QStringLiteral("a.css"));
    EXPECT_EQ(controller.selectedRow(), 0);
    EXPECT_EQ(reloads.count(), 1);

    // Each selection posted one notice, the one for -1 included.
    EXPECT_EQ(posted_, (QList<QObject *>{&controller, &controller}));
}

TEST_F(StyleSheetControllerTest, AddCopiesChosenSheetsWithUserModeAndNeverReplaces)
{
    put(QStringLiteral("Standard_Light.css"), "original\n");
    choose(QStringLiteral("Standard_Light.css"));
    const QString fresh = source(QStringLiteral("mine.css"), "mine\n");
    // The source is read-only, yet its copy must end up with mode0644.
    QFile::setPermissions(fresh, QFile::ReadOwner | QFile::ReadUser); // read-only source
    // Has the same name as a sheet already in the folder but different content.
    const QString clash = source(QStringLiteral("Standard_Light.css"), "impostor\n");

    StyleSheetController controller(folder_);
    controller.setUp();
    QStringList asked;
    controller.setFileChooser([&](const QString &title, const QString &message) {
        asked << title << message;
        // Returns the clash, the fresh sheet and a path never written, in that order. The expected
        // folder list shows the unreadable one is skipped while the fresh sheet is still copied.
        return QStringList{clash, fresh, scratch_.path() + QStringLiteral("/chosen/none.css")};
    });
    controller.addNewCSSStyle();

    EXPECT_EQ(asked, (QStringList{StringsTable::text(QStringLiteral("Localizable"),
                                                     QStringLiteral("CSSSTYLE_COPY_TITLE")),
                                  StringsTable::text(QStringLiteral("Localizable"),
                                                     QStringLiteral("CSSSTYLE_COPY_MESSAGE"))}));
    // Fails if StringsTable gave back the key itself because the text is missing.
    EXPECT_NE(asked.first(), QStringLiteral("CSSSTYLE_COPY_TITLE")) << "text missing";
    // The existing sheet keeps its own content.
    EXPECT_EQ(TestSupport::readFile(folder_ + QStringLiteral("/Standard_Light.css")), "original\n");
    EXPECT_EQ(TestSupport::readFile(folder_ + QStringLiteral("/mine.css")), "mine\n");
    EXPECT_EQ(QFile::permissions(folder_ + QStringLiteral("/mine.css")), mode0644);
    EXPECT_EQ(controller.displayItems(),
              (QStringList{QStringLiteral("mine.css"), QStringLiteral("Standard_Light.css")}));
    // The chosen sheet stays chosen though its row moved.
    EXPECT_EQ(controller.selectedRow(), 1);
    EXPECT_EQ(selected(), QStringLiteral("Standard_Light.css"));
}

TEST_F(StyleSheetControllerTest, CancelledAddChangesNothingAndAddMakesAMissingFolder)
{
    put(QStringLiteral("a.css"));
    StyleSheetController controller(folder_);
    controller.setUp();
    QSignalSpy reloads(&controller, &StyleSheetController::itemsReloaded);
    controller.addNewCSSStyle(); // no chooser: nobody to ask
    // A chooser that returns no paths counts as a cancel.
    controller.setFileChooser([](const QString &, const QString &) { return QStringList(); });
    controller.addNewCSSStyle();
    // Neither call wrote to the folder or reloaded the list.
    EXPECT_EQ(entries(folder_), QStringList{QStringLiteral("a.css")});
    EXPECT_EQ(reloads.count(), 0);

    const QString missing = scratch_.path() + QStringLiteral("/support/CSSStyles");
    // Two levels below scratch_, neither of them existing, so adding must create every missing
    // folder on the way.
    StyleSheetController fresh(missing);
    fresh.setUp();
    const QString sheet = source(QStringLiteral("new.css"), "x\n");
    fresh.setFileChooser([&](const QString &, const QString &) { return QStringList{sheet}; });
    fresh.addNewCSSStyle();
    EXPECT_EQ(entries(missing), QStringList{QStringLiteral("new.css")});
    // Adding into an empty list also makes the new sheet the chosen one.
    EXPECT_EQ(selected(), QStringLiteral("new.css"));
}

TEST_F(StyleSheetControllerTest, RemoveDeletesTheSelectedFileAtOnceAndChoosesAnother)
{
    // The folder holds only the built-in sheets, whose sorted names put Delicious_Dark at row 0.
    for (const QString &name : builtInStyleFiles())
        put(name);
    choose(QStringLiteral("Delicious_Dark.css")); // row 0
    StyleSheetController controller(folder_);
    controller.setUp();
    // Installed only to show that removing asks for no confirmation.
    ScriptedAlertPresenter alerts;
    posted_.clear();

    controller.removeCSSStyle();

    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder_ + QStringLiteral("/Delicious_Dark.css")));
    // The eight built-in files minus the deleted one.
    EXPECT_EQ(entries(folder_).size(), 7);
    // The row stayed 0, but the setting must not go on naming the deleted file.
    EXPECT_EQ(controller.selectedRow(), 0);
    // The name now at row 0 is written to the setting.
    EXPECT_EQ(selected(), QStringLiteral("Delicious_Light.css"));
    EXPECT_EQ(posted_.size(), 1);

    controller.tableViewSelectionDidChange(6); // Standard_Light.css, the last
    controller.removeCSSStyle();
    // After removing the last row, the setting names Delicious_Light.css again rather than a row
    // past the end.
    EXPECT_EQ(controller.displayItems().size(), 6);
    EXPECT_EQ(selected(), QStringLiteral("Delicious_Light.css"));
}

TEST_F(StyleSheetControllerTest, CancelledResetChangesNothing)
{
    put(QStringLiteral("mine.css"), "mine\n");
    StyleSheetController controller(folder_);
    controller.setUp();
    ScriptedAlertPresenter alerts;
    // The first reset is answered with the second button and the second reset by closing the
    // window; both count as a cancel.
    alerts.queueResponse(AlertSecondButtonReturn);
    alerts.queueWindowClosed();

    controller.resetCSSStyles();
    controller.resetCSSStyles();

    EXPECT_EQ(entries(folder_), QStringList{QStringLiteral("mine.css")});
    ASSERT_EQ(alerts.requests().size(), 2);
    const AlertRequest &shown = alerts.requests().first();
    const auto localized = [](const char *key) {
        return StringsTable::text(QStringLiteral("Localizable"), QString::fromLatin1(key));
    };
    EXPECT_EQ(shown.style, AlertStyle::Warning);
    EXPECT_EQ(shown.messageText, localized("CSS_STYLES_RESET_TITLE"));
    EXPECT_EQ(shown.informativeText, localized("CSS_STYLES_RESET_MESSAGE"));
    EXPECT_EQ(shown.buttonTitles, (QStringList{localized("CSS_STYLES_RESET_OK_BUTTON"),
                                               localized("CSS_STYLES_CANCEL_BUTTON")}));
    // Fails if the localized text is missing and the key shows in its place.
    EXPECT_NE(shown.buttonTitles.first(), QStringLiteral("CSS_STYLES_RESET_OK_BUTTON"));
}

TEST_F(StyleSheetControllerTest, ConfirmedResetLeavesExactlyTheEightBuiltInSheets)
{
    put(QStringLiteral("mine.css"), "mine\n");
    // A hidden file and nested folders, which reset must also remove.
    put(QStringLiteral(".hidden"));
    // An edited built-in copy, which must be replaced by the bundled content.
    put(QStringLiteral("Standard_Light.css"), "edited by the user\n");
    QDir().mkpath(folder_ + QStringLiteral("/sub/deeper"));
    choose(QStringLiteral("mine.css"));
    StyleSheetController controller(folder_);
    controller.setUp();

    // The existing folder, then one whose parents do not exist, which reset must create.
    for (const QString &folder : {folder_, scratch_.path() + QStringLiteral("/gone/CSSStyles")}) {
        SCOPED_TRACE(folder.toStdString());
        StyleSheetController resetting(folder);
        resetting.setUp();
        ScriptedAlertPresenter alerts;
        alerts.queueResponse(AlertFirstButtonReturn);
        resetting.resetCSSStyles();

        // Only the built-in files remain, in list order.
        EXPECT_EQ(entries(folder), builtInStyleFiles());
        EXPECT_EQ(resetting.displayItems(), builtInStyleFiles());
        for (const QString &name : BuiltInStyleSheets::availableStylesNames()) {
            const QString copy = folder + QLatin1Char('/') + name + QStringLiteral(".css");
            EXPECT_EQ(TestSupport::readFile(copy),
                      TestSupport::readFile(BuiltInStyleSheets::bundlePathForStyle(name)));
            EXPECT_EQ(QFile::permissions(copy), mode0644) << name.toStdString();
        }
        // The setting named mine.css, which reset removed, and afterwards it must name
        // Delicious_Dark.css.
        EXPECT_EQ(selected(), QStringLiteral("Delicious_Dark.css"));
    }
}
