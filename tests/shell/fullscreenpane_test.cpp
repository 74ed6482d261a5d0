/*
 * Checks that the full-screen preferences pane and the full-screen mode share their settings
 * through the standard defaults, so width, height, colour and picture set in the pane show up in a
 * mode opened afterwards. The picture chooser is replaced by a function, so no dialog appears and
 * the starting folders handed to it can be recorded. Each test registers the editor and
 * application defaults before making a pane and forces window compositing off; the teardown clears
 * that override and resets the store.
 */
#include "editor/editordefaults.h"
#include "editor/fullscreenmode.h"
#include "editor/fullscreensettings.h"
#include "editor/fullscreenwindow.h"
#include "editor/noteeditor.h"
#include "platform/userdefaults.h"
#include "platform/window/windoweffects.h"
#include "shell/appdelegate.h"
#include "shell/colorwell.h"
#include "shell/fullscreenbackgroundimage.h"
#include "shell/fullscreenpane.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using S = FullScreenSettings;

// Turns a settings key constant into the QString the defaults calls take.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

class FullScreenPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        defaults().registerDefaults(AppDelegate::standardApplicationDefaults());
        // Forced off so the results do not depend on whether the desktop composites windows.
        WindowEffects::setCompositedForTesting(false);
    }
    void TearDown() override
    {
        WindowEffects::setCompositedForTesting(std::nullopt);
        UserDefaults::resetStandardForTesting();
    }
    UserDefaults &defaults() { return UserDefaults::standard(); }
};

} // namespace

// The pane edits what the full-screen mode reads, so each of its controls changes
// the mode's next opening.
TEST_F(FullScreenPaneTest, EveryControlReachesTheFullScreenMode)
{
    FullScreenPane pane;
    QWidget *view = pane.preferenceView();
    auto *width = view->findChild<QSpinBox *>(QStringLiteral("spinbox_TextviewWidth"));
    auto *height = view->findChild<QSpinBox *>(QStringLiteral("spinbox_TextviewHeight"));
    auto *well = view->findChild<ColorWell *>(QStringLiteral("colorwell_FullscreenBackground"));
    auto *useImage = view->findChild<QCheckBox *>(QStringLiteral("checkbox_UseBackgroundImage"));
    ASSERT_TRUE(width && height && well && useImage);
    // Before the mode ever opened, the pane shows the mode's own fall-backs.
    EXPECT_EQ(width->value(), 50);
    EXPECT_EQ(height->value(), 50);
    EXPECT_FALSE(useImage->isChecked());

    width->setValue(70);
    height->setValue(40);
    well->chooseColor(QColor(30, 60, 90));

    QTemporaryDir dir;
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::cyan);
    const QString source = dir.filePath(QStringLiteral("sky.png"));
    ASSERT_TRUE(picture.save(source));
    // The chooser answers at once with the saved picture, so no file dialog opens.
    pane.setImageChooserForTesting([&](QWidget *, const QString &) { return source; });
    pane.selectBackgroundImage();
    // The defaults keep the destination path, not the path of the chosen file.
    EXPECT_EQ(defaults().stringForKey(key(S::FULLSCREEN_Main_Backgroundimage_Path)),
              FullscreenBackgroundImage::destinationPath());

    NoteEditor returnView;
    returnView.setUp();
    // A mode built now reads the defaults, so every value the pane wrote above must reach it.
    FullScreenMode mode(defaults());
    mode.showFullScreenOnDemand(QStringLiteral("text"), {0, 0}, &returnView);
    EXPECT_EQ(mode.margins(), 70);
    EXPECT_EQ(mode.textHeight(), 40);
    EXPECT_EQ(mode.window()->backgroundColour().rgb(), QColor(30, 60, 90).rgb());
    // The picture is stored but not yet turned on, so no image is drawn.
    EXPECT_TRUE(mode.window()->backgroundImage().isNull());
    mode.closeFullScreenOnDemand();

    // Turning the picture on only shows in a mode opened afterwards, hence the second mode.
    useImage->click();
    EXPECT_TRUE(defaults().boolForKey(key(S::FULLSCREEN_Main_Backgroundimage_Use)));
    FullScreenMode again(defaults());
    again.showFullScreenOnDemand(QStringLiteral("text"), {0, 0}, &returnView);
    EXPECT_FALSE(again.window()->backgroundImage().isNull());
    again.closeFullScreenOnDemand();
    // The destination file is removed so it does not carry into later tests.
    QFile::remove(FullscreenBackgroundImage::destinationPath());
}

// The picture dialog starts at home, then in the folder the last picture came from.
TEST_F(FullScreenPaneTest, ThePictureDialogStartsAtHomeThenWhereTheLastPictureCameFrom)
{
    // Built with the defaults passed in, unlike the first test's pane.
    FullScreenPane pane(defaults());
    QTemporaryDir dir;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::cyan);
    const QString source = dir.filePath(QStringLiteral("sky.png"));
    ASSERT_TRUE(picture.save(source));
    QStringList starts;
    QString answer = source;
    pane.setImageChooserForTesting([&](QWidget *, const QString &start) {
        starts << start;
        return answer;
    });
    pane.selectBackgroundImage();
    // An empty answer picks no picture; this second call only matters for the start folder it is
    // handed.
    answer.clear();
    pane.selectBackgroundImage();
    // Home on the first call, then the folder sky.png was taken from.
    EXPECT_EQ(starts, (QStringList{QDir::homePath(), QFileInfo(source).absolutePath()}));
    QFile::remove(FullscreenBackgroundImage::destinationPath());
}
