#pragma once

#include <QListWidget>

// The completion list shown under the caret. Moving through it reports each item
// (the editor inserts it live); Return, Enter, Tab or a click accept; Escape, a click
// elsewhere or typing on cancel.
class CompletionPopup : public QListWidget
{
    Q_OBJECT

public:
    explicit CompletionPopup(QWidget *editor);

    void showItems(const QStringList &items, const QPoint &globalPosition);
    QString currentText() const;
    bool isOpen() const { return open_; }
    // As the keys do: move by `steps`, accept, cancel.
    void moveBy(int steps);
    void accept();
    void cancel();

Q_SIGNALS:
    void moved(const QString &item);
    void finished(const QString &item, bool cancelled);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void finish(bool cancelled);

    QWidget *editor_;
    bool open_ = false;
};
