#include "screens/scan/ScanHistoryWriter.h"

#include "platform/SerialQueue.h"

#include <QCoreApplication>

#include <future>

ScanHistoryWriter& ScanHistoryWriter::instance()
{
    // Never destroyed: the history store's own statics may be gone by the time static objects are destroyed. What
    // is waiting is written when the application object goes, before that.
    static ScanHistoryWriter* const writer = [] {
        auto* made = new ScanHistoryWriter;
        qAddPostRoutine([] { instance().flush(); });
        return made;
    }();
    return *writer;
}

ScanHistoryWriter::ScanHistoryWriter()
    : m_queue(std::make_unique<SerialQueue>())
{
}

ScanHistoryWriter::~ScanHistoryWriter()
{
    flush();
}

void ScanHistoryWriter::save(const AvHistoryItem& item)
{
    m_queue->async([snapshot = item]() mutable {
        snapshot.saveModel();
        snapshot.saveModelThreats();
    });
}

void ScanHistoryWriter::flush()
{
    if (m_queue->isCurrentThread())
        return;
    std::promise<void> written;
    std::future<void> done = written.get_future();
    m_queue->async([&written] { written.set_value(); });
    done.wait();
}
