#pragma once

#include <QLabel>
#include <QTimer>

#include <memory>

class DateHelper;

// The full-screen mode's clock: the time in the short style of the interface
// language, shown again every ten seconds while it runs.
class FullScreenClock : public QLabel
{
    Q_OBJECT

public:
    static constexpr int tickMs = 10000;

    explicit FullScreenClock(QWidget *parent = nullptr);
    ~FullScreenClock() override;

    void start();
    void stop();
    bool isRunning() const { return timer_.isActive(); }
    // Shows the time now.
    void showTime();

    // The system font at `points` settings points.
    void setPointSize(qreal points);
    void setColour(const QColor &colour);

private:
    QTimer timer_;
    std::unique_ptr<DateHelper> formatter_;
};
