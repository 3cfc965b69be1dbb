/*
 * Each timer tick appends one stall length and its end time to two parallel vectors, which start()
 * empties and the const queries summarise on demand, so figures stay readable after stop().
 */
#include "EventLoopStallMeter.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cmath>

EventLoopStallMeter::EventLoopStallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        // A tick 26 ms after the previous one records 25 ms; one arriving early, after 0.9 ms, is
        // clamped to 0.
        m_stallsMs.push_back(std::max(0.0, double(now - m_lastNs) / 1e6 - 1.0));
        m_atMs.push_back(double(now) / 1e6);
        m_lastNs = now;
    });
}

void EventLoopStallMeter::start()
{
    m_stallsMs.clear();
    m_atMs.clear();
    m_clock.start();
    // Matches the restarted clock, so the first gap counts from start().
    m_lastNs = 0;
    m_timer.start();
}

void EventLoopStallMeter::stop()
{
    m_timer.stop();
}

EventLoopStallMeter::Figures EventLoopStallMeter::figures() const
{
    Figures figures;
    figures.samples = m_stallsMs.size();
    figures.p50Ms = bench::percentile(m_stallsMs, 50);
    figures.p99Ms = bench::percentile(m_stallsMs, 99);
    // With no samples max_element returns end(), which must not be dereferenced.
    figures.longestMs = m_stallsMs.empty() ? 0 : *std::max_element(m_stallsMs.begin(), m_stallsMs.end());
    figures.overFrame
        = std::size_t(std::count_if(m_stallsMs.begin(), m_stallsMs.end(), [](double ms) { return ms > 16.0; }));
    return figures;
}

std::vector<std::pair<double, double>> EventLoopStallMeter::stallsOver(double limitMs) const
{
    std::vector<std::pair<double, double>> stalls;
    for (std::size_t i = 0; i < m_stallsMs.size(); ++i) {
        // Strictly greater: a stall equal to the limit is left out.
        if (m_stallsMs[i] > limitMs)
            stalls.emplace_back(m_atMs[i], m_stallsMs[i]);
    }
    return stalls;
}
