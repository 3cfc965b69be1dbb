#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

// Measures how long the GUI thread's event loop is kept from running: a 1 ms timer records the time between its
// ticks; a tick that comes late shows a stall of that length (the timer's own millisecond is taken off).
class EventLoopStallMeter : public QObject
{
public:
    EventLoopStallMeter();

    void start();
    void stop();

    struct Figures
    {
        std::size_t samples = 0;
        double p50Ms = 0;
        double p99Ms = 0;
        double longestMs = 0;
        // Stalls longer than one frame (16 ms).
        std::size_t overFrame = 0;
    };
    Figures figures() const;
    // When (ms after start) the stalls longer than the limit ended, and how long they were.
    std::vector<std::pair<double, double>> stallsOver(double limitMs) const;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    std::vector<double> m_stallsMs;
    std::vector<double> m_atMs;
};
