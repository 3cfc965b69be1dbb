#pragma once

#include "engine/history/AvHistoryItem.h"

#include <memory>

class SerialQueue;

// Stores snapshots of scan history entries (the entry and its threats) on a thread of its own, in the order given,
// so that the screens never wait on the history files. The last snapshot of an entry is what stays.
class ScanHistoryWriter
{
public:
    static ScanHistoryWriter& instance();

    ScanHistoryWriter();
    // Writes what is still waiting before it goes.
    ~ScanHistoryWriter();
    ScanHistoryWriter(const ScanHistoryWriter&) = delete;
    ScanHistoryWriter& operator=(const ScanHistoryWriter&) = delete;

    // Stores the entry (saveModel) and its threats (saveModelThreats).
    void save(const AvHistoryItem& item);
    // Returns once every snapshot given so far is written.
    void flush();

private:
    std::unique_ptr<SerialQueue> m_queue;
};
