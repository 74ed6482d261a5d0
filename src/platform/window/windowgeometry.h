#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QWidget;
class UserDefaults;

// Where a window shows: where the user left it last time, else at its standard
// size centred on the window it belongs to (or on the screen), and always within
// the available area of a screen. The geometry is kept in the settings under
// "WindowGeometry <name>" whenever the window is hidden or closed.
class WindowGeometry : public QObject
{
    Q_OBJECT
public:
    // Looks after `window` from its next showing on; `centreOn` (else the active
    // window) is asked for at that moment. The helper lives as long as the window.
    static WindowGeometry *manage(QWidget *window, const QString &name, const QSize &standardSize,
                                  QWidget *centreOn = nullptr);
    static WindowGeometry *manage(QWidget *window, const QString &name, const QSize &standardSize,
                                  QWidget *centreOn, UserDefaults &defaults);

    static QString settingKey(const QString &name);

    // `frame` moved (and, when larger, shrunk) so that it lies within `available`.
    static QRect fitted(const QRect &frame, const QRect &available);
    // A frame of `size` centred on `over`, fitted into `available`.
    static QRect centred(const QSize &size, const QRect &over, const QRect &available);
    // Gives `window` (not shown yet) `size`, centred on `over` and whole, with its
    // frame, on the screen that holds `over` (without `over`: the screen it is on).
    // Nothing is stored.
    static void placeCentred(QWidget *window, const QSize &size, const QWidget *over);

    // Writes the window's geometry to the settings now.
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowGeometry(QWidget *window, const QString &name, const QSize &standardSize,
                   QWidget *centreOn, UserDefaults &defaults);
    void place();

    QWidget *window_;
    QString name_;
    QSize standardSize_;
    QPointer<QWidget> centreOn_;
    UserDefaults &defaults_;
    bool placed_ = false;
};
