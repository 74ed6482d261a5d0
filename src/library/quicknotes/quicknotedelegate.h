#pragma once

#include <QStyledItemDelegate>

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

    const UserDefaults &defaults_;
};
