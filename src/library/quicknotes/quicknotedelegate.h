#pragma once

#include <QStyledItemDelegate>

class QTextLayout;
class UserDefaults;

// A quick note in the list: its title line in bold at NOTES_DISPLAY_DATE_FONT_SIZE,
// its text below at NOTES_DISPLAY_TEXT_FONT_SIZE, wrapped to the list's width.
// Long texts show their beginning only; the whole text is in the tool tip.
class QuickNoteDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // More of a note than this is not laid out in the list.
    static constexpr int shownCharacters = 600;

    explicit QuickNoteDelegate(const UserDefaults &defaults, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    QFont titleFont(const QFont &base) const;
    QFont textFont(const QFont &base) const;

    // The lines `text` is shown in at `width` pixels: broken between words, and
    // inside a word only where the word alone is wider than the line.
    static QStringList wrappedLines(const QString &text, const QFont &font, int width);

private:
    struct Layout
    {
        QRect title;
        QRect text;
        QString shownText;
        int height = 0;
        int width = 0;
    };
    Layout layoutFor(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // Lays `text` out in lines of `width`; answers the height of the lines.
    static int layOut(QTextLayout &layout, const QString &text, const QFont &font, int width);

    const UserDefaults &defaults_;
};
