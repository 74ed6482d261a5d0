#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

// The find bar of an editor: searches as the user types, Return for the next hit,
// Shift+Return for the previous one, Escape closes it.
class EditorFindBar : public QWidget
{
    Q_OBJECT

public:
    explicit EditorFindBar(QPlainTextEdit *editor);

    void open();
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

    QPlainTextEdit *editor_;
    QLineEdit *field_;
};
