#pragma once

#include <QWidget>

class QLineEdit;
class QTextEdit;

// The find bar of an editor: searches as the user types, Return for the next hit,
// Shift+Return for the previous one, Escape closes it.
class EditorFindBar : public QWidget
{
    Q_OBJECT

public:
    explicit EditorFindBar(QTextEdit *editor);

    void open();
    QString searchText() const;
    void setSearchText(const QString &text);
    // Selects the next (or previous) occurrence, wrapping round; false when none.
    bool findNext(bool backwards = false);

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool findFrom(int position, bool backwards);

    QTextEdit *editor_;
    QLineEdit *field_;
};
