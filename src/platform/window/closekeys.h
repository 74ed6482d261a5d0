#pragma once

#include <QObject>

class QWidget;

// The desktop's keys for going away: Ctrl+W (the platform's Close key) closes a
// window, and a panel closes on Escape too. Escape counts only when nothing inside
// the panel took it (an edit being cancelled, a list's own use of it).
class CloseKeys : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Window, Panel };

    // Lives as long as `window`.
    static CloseKeys *install(QWidget *window, Kind kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CloseKeys(QWidget *window, Kind kind);

    QWidget *window_;
    Kind kind_;
};
