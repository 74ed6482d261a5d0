#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// Where a conversion spends its time, pass by pass and rule by rule, for the test
// that watches how the converters scale and for the benchmarks. Nothing is measured
// unless an observer is set on the converting thread.
class ConversionProfile
{
public:
    // Told the name of each step and the processor time of the thread it took, in
    // nanoseconds; steps nest (a rule inside its pass), and the inner one is told
    // first.
    using Observer = std::function<void(const QString &step, qint64 nanoseconds)>;

    // For the calling thread; an empty observer stops the measuring. Returns the
    // previous one.
    static Observer setObserverForTesting(Observer observer);

    // The processor time of the calling thread, in nanoseconds.
    static qint64 threadTime();

    // Measures from its construction to its destruction.
    class Step
    {
    public:
        explicit Step(QStringView name);
        ~Step();
        Step(const Step &) = delete;
        Step &operator=(const Step &) = delete;

    private:
        QString name_;
        qint64 start_ = -1;
    };
};
