#include "library/preview/textstatisticspopover.h"
#include "platform/stringstable.h"

#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

// The popover's labels follow the interface language.
TEST(TextStatisticsPopover, ItsLabelsSpeakTheInterfaceLanguage)
{
    const QString language = StringsTable::language();
    struct Case
    {
        const char *language;
        QStringList labels;
    };
    const Case cases[] = {
        {"en",
         {"Written", "Rendered", "Characters", "Without white space", "Words", "Sentences",
          "Words per sentence", "Lines", "Paragraphs"}},
        {"de",
         {"Geschrieben", "Dargestellt", "Zeichen", "Ohne Leerraum", "Wörter", "Sätze",
          "Wörter pro Satz", "Zeilen", "Absätze"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        StringsTable::setLanguage(QString::fromLatin1(c.language));
        TextStatisticsPopover popover;
        QStringList shown;
        // The labels with texts of their own, in the order they were made; the
        // counts' labels have object names and start empty.
        for (QLabel *label : popover.findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (label->objectName().isEmpty() && !label->text().isEmpty())
                shown << label->text();
        EXPECT_EQ(shown, c.labels);
    }
    StringsTable::setLanguage(language);
}

// Under a counter at the right edge of the screen the popover stays whole on it.
TEST(TextStatisticsPopover, StaysOnTheScreenUnderAnAnchorAtItsEdge)
{
    QWidget anchor(nullptr, Qt::Window | Qt::FramelessWindowHint);
    const QRect screen = anchor.screen()->availableGeometry();
    anchor.setGeometry(screen.right() - 40, screen.top() + 10, 40, 20);
    anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
    TextStatisticsPopover popover(&anchor);
    popover.showRelativeTo(&anchor);
    ASSERT_TRUE(popover.isVisible());
    ASSERT_LT(popover.width(), screen.width());
    EXPECT_TRUE(screen.contains(popover.frameGeometry()))
        << popover.frameGeometry().x() << "+" << popover.frameGeometry().width() << " in "
        << screen.right();
}
