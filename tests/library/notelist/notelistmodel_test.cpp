/*
 * Tests NoteListModel and NoteListDelegate: the drag data rows give, the refusal of drops, the
 * building of a row only when its data is first asked for, how a row shows a file that went away,
 * and what the delegate paints. Painting is checked through a recording device whose engine keeps
 * each drawn text with its baseline, font and clip rectangle and counts the non-empty paths, so
 * the layout can be measured without a screen. setFiles lists the names, reformat drops every
 * built row, and data or painting builds the rows again from the files as they are then.
 */
#include "library/notefile/colorlabel.h"
#include "library/notelist/notelistdelegate.h"
#include "library/notelist/notelistmodel.h"
#include "shared/window/archivedvalues.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QListView>
#include <QMimeData>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Both %@ slots in the drag entry format are filled with the title without its extension; plain
// text is given only for a single row, while the private index-set data carries the rows of any
// selection.
TEST(NoteListModelTest, RowsAreDraggedOutAndNothingIsDroppedIn)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    for (const char *name : {"Idea.txt", "Plan.txt"})
        TestSupport::writeFile(folder + name, "x");
    NoteListModel model;
    model.setDragDropEntryFormat("[[%@]] (%@)");
    model.setFiles(folder, {"Idea.txt", "Plan.txt"}, NoteRowSettings(),
                   [](const QString &t) { return 7.0 * t.size(); });
    EXPECT_TRUE(model.flags(model.index(0)) & Qt::ItemIsDragEnabled);

    std::unique_ptr<QMimeData> one(model.mimeData({model.index(1)}));
    EXPECT_EQ(one->text(), "[[Plan]] (Plan)");
    EXPECT_EQ(ArchivedValues::unarchiveIndexSet(one->data(MyPrivateTableViewDataType)),
              QList<int>{1});

    // Indices passed as 1, 0 come back sorted as 0, 1, and a two-row drag carries no plain text.
    std::unique_ptr<QMimeData> both(model.mimeData({model.index(1), model.index(0)}));
    EXPECT_FALSE(both->hasText());
    EXPECT_EQ(ArchivedValues::unarchiveIndexSet(both->data(MyPrivateTableViewDataType)),
              (QList<int>{0, 1}));

    // Drops are refused even for data the model itself produced.
    EXPECT_FALSE(model.canDropMimeData(one.get(), Qt::CopyAction, 0, 0, QModelIndex()));
}

// A row whose file is deleted after listing stays in the list; reformat re-reads it and sets
// DeletedRole instead of dropping the row.
TEST(NoteListModelTest, ReformatShowsAFileThatWentAway)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    TestSupport::writeFile(folder + "Gone.txt", "x");
    NoteListModel model;
    model.setFiles(folder, {"Gone.txt"}, NoteRowSettings(), {});
    EXPECT_FALSE(model.data(model.index(0), NoteListModel::DeletedRole).toBool());
    QFile::remove(folder + "Gone.txt");
    model.reformat();
    EXPECT_TRUE(model.data(model.index(0), NoteListModel::DeletedRole).toBool());
    EXPECT_EQ(model.rowCount(), 1);
}

// setFiles builds no rows; only data asked for while painting builds them, so 2000 listed rows
// against fewer than 100 built shows that rows are made on demand.
TEST(NoteListModelTest, OnlyTheRowsOnScreenAreBuilt)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QStringList files;
    for (int i = 0; i < 2000; ++i) {
        files << QStringLiteral("Note %1.txt").arg(i);
        TestSupport::writeFile(folder + files.last(), "x");
    }
    NoteListModel model;
    model.setFiles(folder, files, NoteRowSettings(), {});
    EXPECT_EQ(model.rowCount(), 2000);
    EXPECT_EQ(model.builtRowCount(), 0);

    QListView view;
    // With uniform item sizes the view measures a single row instead of asking every row's size
    // hint, which would build all 2000 at once.
    view.setUniformItemSizes(true);
    view.setItemDelegate(new NoteListDelegate(&view));
    view.setModel(&model);
    view.resize(280, 400);
    view.show();
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    const int onScreen = model.builtRowCount();
    EXPECT_GT(onScreen, 0);
    EXPECT_LT(onScreen, 100);

    // Scrolling to the end builds the rows there, and nothing in between.
    view.scrollToBottom();
    view.viewport()->repaint();
    EXPECT_EQ(model.data(model.index(1999), NoteListModel::TitleRole).toString(), "Note 1999");
    // The bound allows the first screenful, the last screenful and ten rows of slack, but none of
    // the rows in between.
    EXPECT_LT(model.builtRowCount(), 2 * onScreen + 10);
}

// A row reads its file's label and attachments when it is first built, not when listed, so the
// late row shows label 6 and the paperclip mark added after setFiles; a row already built keeps
// its values until reformat clears all built rows.
TEST(NoteListModelTest, ARowBuiltLateShowsTheFileAsItIsThen)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    for (const char *name : {"Early.txt", "Late.txt"})
        TestSupport::writeFile(folder + name, "x");
    NoteListModel model;
    model.setFiles(folder, {"Early.txt", "Late.txt"}, NoteRowSettings(), {});
    EXPECT_EQ(model.data(model.index(0), NoteListModel::DotLabelRole).toInt(), 0);
    // Labelled and given attachments after the listing, before its row was shown.
    ColorLabel::setLabelForFile(6, folder + "Late.txt");
    // An attachment is a file in a folder named like the note without its extension, as
    // Trip/map.png is for Trip.txt below.
    TestSupport::writeFile(folder + "Late/picture.png", "png");
    EXPECT_EQ(model.data(model.index(1), NoteListModel::DotLabelRole).toInt(), 6);
    EXPECT_TRUE(model.data(model.index(1), NoteListModel::DisplayTitleRole)
                    .toString()
                    .endsWith(NoteRowBuilder::paperclipMark()));

    // A row shown already keeps what it read until the list is reformatted.
    ColorLabel::setLabelForFile(2, folder + "Early.txt");
    EXPECT_EQ(model.data(model.index(0), NoteListModel::DotLabelRole).toInt(), 0);
    model.reformat();
    EXPECT_EQ(model.builtRowCount(), 0);
    EXPECT_EQ(model.data(model.index(0), NoteListModel::DotLabelRole).toInt(), 2);
}

namespace {
// A paint device that keeps what is drawn on it: the texts, and how many paths.
class RecordingEngine : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating any of them, so drawing calls reach
    // this engine as given.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    // Records each text twice: as a plain string for simple checks, and as a Line with its
    // baseline, font and the painter's clip bounds, left empty when no clipping is set.
    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        texts << item.text();
        QPainter *on = painter();
        lines.push_back({item.text(), at, item.font(),
                         on && on->hasClipping() ? on->clipBoundingRect() : QRectF()});
    }
    // Only non-empty paths count; the attachment test compares these counts between two rows.
    void drawPath(const QPainterPath &path) override
    {
        if (!path.isEmpty())
            ++paths;
    }
    void drawRects(const QRectF *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }

    struct Line
    {
        QString text;
        QPointF baseline;
        QFont font;
        QRectF clip; // empty when nothing clips
    };
    QStringList texts;
    std::vector<Line> lines;
    int paths = 0;
};

// A 320 by 80 device at 96 dpi with a device pixel ratio of 1; every other metric reads as 0.
class RecordingDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 320;
        case PdmHeight:
            return 80;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The scaled ratio is the ratio times devicePixelRatioFScale, so a ratio of 1 gives
            // exactly that scale.
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }
    // mutable because paintEngine() is const yet has to hand out an engine it can record into.
    mutable RecordingEngine engine;
};
} // namespace

// The attachment mark is a drawing after the title, never the paperclip character,
// which no font the desktop is sure to have holds (it showed as an empty box).
TEST(NoteListModelTest, TheAttachmentMarkIsDrawnAfterTheTitleNotWritten)
{
    // Trip.txt has a Trip folder holding a file, so its model title ends with the paperclip mark;
    // the delegate must draw the bare title as text and the mark as one extra path, while Home
    // draws no mark.
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    TestSupport::writeFile(folder + "Trip.txt", "x");
    TestSupport::writeFile(folder + "Trip/map.png", "png");
    TestSupport::writeFile(folder + "Home.txt", "x");
    NoteListModel model;
    model.setFiles(folder, {"Trip.txt", "Home.txt"}, NoteRowSettings(), {});
    ASSERT_TRUE(model.data(model.index(0), NoteListModel::DisplayTitleRole)
                    .toString()
                    .endsWith(NoteRowBuilder::paperclipMark()));
    NoteListDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 320, 80);
    const auto paint = [&](int row) {
        // Each row paints onto a fresh device, so the recorded texts and path count belong to that
        // row alone; the device is returned after painter.end(), so it outlives the painter.
        auto device = std::make_unique<RecordingDevice>();
        QPainter painter(device.get());
        delegate.paint(&painter, option, model.index(row));
        painter.end();
        return device;
    };
    const auto attached = paint(0);
    const auto plain = paint(1);
    EXPECT_EQ(attached->engine.texts.value(0), "Trip");
    for (const QString &text : attached->engine.texts)
        EXPECT_FALSE(text.contains(QStringLiteral("\U0001F4CE"))) << text.toStdString();
    EXPECT_EQ(plain->engine.texts.value(0), "Home");
    // Exactly one path more than the plain row: the mark, drawn as a shape.
    EXPECT_EQ(attached->engine.paths, plain->engine.paths + 1);
}

// Every line of a row is drawn whole inside the row: the dates and the preview lines
// as well as the title, with any font size the preferences allow, and the preview
// shows as many lines as asked for.
TEST(NoteListModelTest, EveryLineOfARowIsDrawnWholeInsideTheRow)
{
    // For each case the row is sized from sizeHint, painted into a rectangle of that height, and
    // each drawn line's box from ascent to descent must lie inside the row and inside any clip,
    // with no two lines overlapping; the 0.01 margins absorb floating point rounding.
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QString words;
    // Forty repetitions make the text long enough to fill every preview line count asked for.
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("Wrapping jig ");
    TestSupport::writeFile(folder + "Long.txt", words.toUtf8());
    struct Case
    {
        double title;
        double info;
        bool dates;
        bool preview;
        int lines;
    };
    const Case cases[] = {
        {12, 11, true, false, 0},  {12, 11, true, true, 2}, {12, 11, false, true, 3},
        {16, 14, true, true, 1},   {10, 9, true, true, 4},  {20, 18, false, true, 2},
        {12, 11, false, false, 0},
    };
    NoteListDelegate delegate;
    for (const Case &row : cases) {
        SCOPED_TRACE(testing::Message() << "T " << row.title << " I " << row.info << " dates "
                                        << row.dates << " preview " << row.lines);
        NoteRowSettings settings;
        settings.titleFontSize = row.title;
        settings.infoFontSize = row.info;
        settings.showDates = row.dates;
        settings.showPreview = row.preview;
        settings.previewLineCount = row.lines;
        NoteListModel model;
        model.setFiles(folder, {"Long.txt"}, settings, {});
        const QModelIndex index = model.index(0);
        const int height = delegate.sizeHint(QStyleOptionViewItem(), index).height();
        // Adding 0.5 before the cast rounds the fractional height to the nearest pixel, so a
        // rowHeight of 57.5 gives 58.
        ASSERT_EQ(height, int(settings.rowHeight() + 0.5));
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 320, height);
        RecordingDevice device;
        QPainter painter(&device);
        delegate.paint(&painter, option, index);
        painter.end();

        const auto &lines = device.engine.lines;
        // The title is one line, dates add two and the preview adds previewLineCount, so the case
        // 12, 11, true, true, 2 expects 1 + 2 + 2 = 5 lines.
        const int expected = 1 + (row.dates ? 2 : 0) + (row.preview ? row.lines : 0);
        EXPECT_EQ(int(lines.size()), expected);
        for (const auto &line : lines) {
            const QFontMetricsF metrics(line.font);
            // The box spans the row's full width and runs from the font's ascent above the
            // baseline to its descent below it, the height any glyph of that font can take.
            const QRectF box(QPointF(0, line.baseline.y() - metrics.ascent()),
                             QPointF(320, line.baseline.y() + metrics.descent()));
            EXPECT_GE(box.top(), -0.01) << line.text.toStdString();
            EXPECT_LE(box.bottom(), height + 0.01)
                << "cut by the row's edge: " << line.text.toStdString();
            if (!line.clip.isEmpty()) {
                EXPECT_GE(box.top(), line.clip.top() - 0.01) << line.text.toStdString();
                EXPECT_LE(box.bottom(), line.clip.bottom() + 0.01)
                    << "shown in half: " << line.text.toStdString();
            }
        }
        // The lines follow one another without overlapping.
        for (size_t i = 1; i < lines.size(); ++i) {
            // Each line's descent must end at or above the point where the next line's ascent
            // begins.
            const QFontMetricsF above(lines[i - 1].font);
            const QFontMetricsF below(lines[i].font);
            EXPECT_LE(lines[i - 1].baseline.y() + above.descent(),
                      lines[i].baseline.y() - below.ascent() + 0.01)
                << lines[i].text.toStdString();
        }
    }
}
