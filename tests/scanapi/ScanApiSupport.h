#pragma once

#include "scanapi.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <mutex>
#include <string>
#include <vector>

namespace hx::test {

// One report as a callback saw it, copied out of the engine's records.
struct EngineReport
{
    uint32_t callback = 0;
    uint32_t type = 0;
    uint32_t code = 0;
    uint32_t source = 0;
    std::string name;
    std::string category;
    std::string message;
    QByteArray objectPath;
};

// The user data the tests hand to SCANAPI_set_user_data: collects everything the callbacks receive.
struct ReportCollector
{
    std::mutex mutex;
    std::vector<EngineReport> reports;
    std::vector<QByteArray> announcedPaths;
    SCANAPI_HANDLE instance = nullptr;

    std::vector<EngineReport> detections();
    std::vector<std::string> detectionNames();
    void clear();

    static int32_t onReport(AvEngineCallbackData* data);
    static int32_t onPath(AvEngineCallbackData* data);
};

std::wstring wide(const QByteArray& bytes);
QByteArray bytesOf(const STCHAR* text);

// An initialised engine on a definitions folder of its own, and one instance with the report collector.
class EngineFixture
{
public:
    EngineFixture();
    ~EngineFixture();

    QString engineDir() const { return m_dir.path() + QStringLiteral("/engine"); }
    QString filesDir() const { return m_dir.path() + QStringLiteral("/files"); }

    // Builds the definitions into the engine folder with make-definitions.sh (the project's set plus extra files).
    bool buildDefinitions(int version, const QStringList& extraDatabaseFiles = {});
    int32_t initialize(uint32_t product = 12870, const QString& keyFile = {});
    void uninitialize();

    // A new instance with the collector and all callbacks registered; 0 or an error code.
    int32_t createInstance(SCANAPI_HANDLE& handle, ReportCollector& collector, uint32_t flags = 0);
    int32_t scan(SCANAPI_HANDLE handle, const QByteArray& path);
    // Scans with the collector cleared first, expecting expectedCode; the detections as "<category>.<name>", sorted.
    std::vector<std::string> scanForNames(SCANAPI_HANDLE handle, ReportCollector& collector, const QByteArray& path,
        int32_t expectedCode = SCANAPI_OK);
    // Sets the options the application sets on each instance, in its order; 0 or the first failing code.
    static int32_t applyApplicationOptions(SCANAPI_HANDLE handle);
    QString query(SCANAPI_HANDLE handle, uint32_t id);

    QByteArray writeFile(const QByteArray& name, const QByteArray& content);
    // Runs a tool (zip, tar, ...) in the files folder; true when it exits with 0.
    bool run(const QString& program, const QStringList& arguments);

    static QByteArray eicar();
    static QByteArray marker(const char* kind);

private:
    QTemporaryDir m_dir;
    bool m_initialized = false;
    std::vector<SCANAPI_HANDLE> m_instances;
};

} // namespace hx::test
