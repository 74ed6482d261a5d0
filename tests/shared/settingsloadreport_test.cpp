/*
 * Checks, case by case, whether loading a defaults file makes SettingsLoadReport show an alert.
 * When it does, the alert's informative text must name the value that was reset, or the copy the
 * damaged file was moved to.
 */
#include "platform/log.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "shared/window/settingsloadreport.h"
#include "support/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SettingsLoadReport, TellsWhatWasResetAndWhereTheOldFileWent)
{
    struct Case
    {
        const char *what;
        QByteArray file; // empty: no file at all
        bool told;
        const char *mentions;
    };
    const Case cases[] = {
        {"no file", "", false, ""},
        {"clean file", R"({"format": 1, "values": {"A": "x"}})", false, ""},
        {"one bad value", R"({"format": 1, "values": {"A": "x", "Bad": {"int": "?"}}})", true,
         "Bad"},
        {"damaged file", "{ damaged", true, ".corrupt-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        // An empty file field means nothing is written, so the loader starts with no file at all.
        if (!c.file.isEmpty())
            TestSupport::writeFile(dir.filePath("defaults.json"), c.file);
        LogCapture log;
        UserDefaults defaults(dir.filePath("defaults.json"));
        ScriptedAlertPresenter alerts;
        EXPECT_EQ(SettingsLoadReport::showIfNeeded(defaults), c.told);
        // ASSERT ends the case before requests()[0] is read when the count is wrong, so an
        // unexpected empty list is never indexed.
        ASSERT_EQ(alerts.requests().size(), c.told ? 1 : 0);
        if (c.told)
            EXPECT_TRUE(alerts.requests()[0].informativeText.contains(QLatin1String(c.mentions)))
                << alerts.requests()[0].informativeText.toStdString();
    }
}
