/*
 * Drives the scan engine's C interface for the tests: it lays out an engine folder and a files
 * folder in one temporary directory, has a script build the definitions, and turns what the
 * callbacks deliver into values a test can compare. The order is definitions first, then
 * initialize(), then createInstance(), then scans. The collector's address becomes the instance's
 * user data, so a collector must outlive the scanning of its instance. Callbacks append to the
 * collector under its mutex, and the readers here copy under the same mutex.
 */
#include "ScanApiSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace hx::test {

namespace {

std::string narrowed(const STCHAR* text)
{
    return bytesOf(text).toStdString();
}

} // namespace

std::wstring wide(const QByteArray& bytes)
{
    STCHAR* out = nullptr;
    // The converter allocates the text, so it is copied and then released with free(). A failed
    // conversion answers an empty string.
    if (CharToSTCHAR(&out, bytes.constData()) != SCANAPI_OK)
        return {};
    std::wstring result(out);
    std::free(out);
    return result;
}

QByteArray bytesOf(const STCHAR* text)
{
    // Engine records may be read field by field without null checks, because a null text becomes
    // an empty array here.
    if (text == nullptr)
        return {};
    char* out = nullptr;
    // The placeholder keeps a failed conversion apart from a text that is really empty, so a
    // comparison in a test shows it.
    if (STCHARToChar(&out, text) != SCANAPI_OK)
        return QByteArrayLiteral("<conversion failed>");
    QByteArray result(out);
    std::free(out);
    return result;
}

std::vector<EngineReport> ReportCollector::detections()
{
    std::lock_guard lock(mutex);
    std::vector<EngineReport> found;
    for (const EngineReport& report : reports) {
        if (report.type == SCANAPI_REPORT_INFECTED)
            found.push_back(report);
    }
    return found;
}

std::vector<std::string> ReportCollector::detectionNames()
{
    std::vector<std::string> names;
    // Takes no lock of its own: detections() locks the mutex, which is not recursive, and hands
    // back a copy to walk.
    for (const EngineReport& report : detections())
        names.push_back(report.category + "." + report.name);
    // Sorted so that tests can compare whole lists whatever order the reports came in. Category
    // "Virus" and name "Eicar-Test-Signature" give "Virus.Eicar-Test-Signature".
    std::sort(names.begin(), names.end());
    return names;
}

void ReportCollector::clear()
{
    // Empties the records but keeps the instance handle, so the collector can serve the next scan
    // of the same instance.
    std::lock_guard lock(mutex);
    reports.clear();
    announcedPaths.clear();
}

int32_t ReportCollector::onReport(AvEngineCallbackData* data)
{
    // A static function, as the C interface takes a plain function pointer; the collector comes
    // back through the user data that createInstance() set.
    auto* collector = static_cast<ReportCollector*>(data->user_data);
    EngineReport report;
    report.callback = data->type;
    report.type = data->report->type;
    report.code = data->report->code;
    report.source = data->report->source;
    report.name = narrowed(data->report->name);
    report.category = narrowed(data->report->category);
    report.message = narrowed(data->report->message);
    report.objectPath = bytesOf(data->report->object_path);
    // The report is converted in full before locking, so the mutex is held only for the append.
    std::lock_guard lock(collector->mutex);
    collector->reports.push_back(std::move(report));
    return 0;
}

int32_t ReportCollector::onPath(AvEngineCallbackData* data)
{
    auto* collector = static_cast<ReportCollector*>(data->user_data);
    std::lock_guard lock(collector->mutex);
    collector->announcedPaths.push_back(bytesOf(data->path));
    return 0;
}

EngineFixture::EngineFixture()
{
    QDir().mkpath(engineDir());
    QDir().mkpath(filesDir());
    // Copied to the name that initialize() falls back to when it is given no key file.
    QFile::copy(QStringLiteral(HX_SCANAPI_KEY_FILE), engineDir() + QStringLiteral("/ENGINE.KEY"));
}

EngineFixture::~EngineFixture()
{
    // Instances are released before the engine they belong to is shut down.
    for (SCANAPI_HANDLE& handle : m_instances)
        SCANAPI_release_instance(&handle);
    uninitialize();
}

bool EngineFixture::buildDefinitions(int version, const QStringList& extraDatabaseFiles)
{
    const QString source = m_dir.path() + QStringLiteral("/definitions-source");
    // Emptied on each call, so extra files of an earlier build do not slip into this one.
    QDir(source).removeRecursively();
    QDir().mkpath(source);
    for (const QString& name : QDir(QStringLiteral(HX_SCANAPI_DEFINITIONS_SOURCE)).entryList(QDir::Files)) {
        QFile::copy(QStringLiteral(HX_SCANAPI_DEFINITIONS_SOURCE) + u'/' + name, source + u'/' + name);
    }
    // QFile::copy does not overwrite, so an extra file needs a name that the project's set does
    // not use.
    for (const QString& file : extraDatabaseFiles)
        QFile::copy(file, source + u'/' + QFileInfo(file).fileName());
    QProcess script;
    script.start(QStringLiteral("bash"),
        { QStringLiteral(HX_SOURCE_DIR "/scripts/make-definitions.sh"), QStringLiteral("--version"),
            QString::number(version), source, engineDir() });
    return script.waitForFinished(30000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

int32_t EngineFixture::initialize(uint32_t product, const QString& keyFile)
{
    // The record holds bare pointers into these two strings, so they must stay alive until
    // SCANAPI_initialize returns.
    const std::wstring folder = wide(engineDir().toUtf8());
    const std::wstring key = wide((keyFile.isEmpty() ? engineDir() + QStringLiteral("/ENGINE.KEY") : keyFile).toUtf8());
    AvEngineInitRecord record {};
    record.version_major = SCANAPI_VERSION_MAJOR;
    record.version_minor = SCANAPI_VERSION_MINOR;
    record.product = product;
    record.engine_dir = folder.c_str();
    record.vdf_dir = folder.c_str();
    record.temp_dir = folder.c_str();
    record.key_file = key.c_str();
    const int32_t code = SCANAPI_initialize(&record);
    // Once true it stays true: a later call that fails must not make uninitialize() skip the
    // shutdown owed for an earlier success.
    m_initialized = m_initialized || code == SCANAPI_OK;
    return code;
}

void EngineFixture::uninitialize()
{
    if (m_initialized)
        SCANAPI_uninitialize();
    m_initialized = false;
}

int32_t EngineFixture::createInstance(SCANAPI_HANDLE& handle, ReportCollector& collector, uint32_t flags)
{
    AvEngineInstanceRecord record {};
    record.flags = flags;
    handle = nullptr;
    if (const int32_t code = SCANAPI_create_instance(&record, &handle); code != SCANAPI_OK)
        return code;
    // Remembered before the callbacks are registered, so the destructor releases the instance even
    // when a step below fails.
    m_instances.push_back(handle);
    collector.instance = handle;
    int32_t code = SCANAPI_set_user_data(handle, &collector);
    // After a failure the remaining registrations are skipped, so the code returned is that of the
    // first step that failed.
    for (uint32_t id : { SCANAPI_CALLBACK_REPORT, SCANAPI_CALLBACK_REPORT_ERROR }) {
        if (code == SCANAPI_OK)
            code = SCANAPI_register_callback(handle, id, &ReportCollector::onReport);
    }
    if (code == SCANAPI_OK)
        code = SCANAPI_register_callback(handle, SCANAPI_CALLBACK_PATH, &ReportCollector::onPath);
    return code;
}

int32_t EngineFixture::scan(SCANAPI_HANDLE handle, const QByteArray& path)
{
    return SCANAPI_scan(handle, wide(path).c_str());
}

std::vector<std::string> EngineFixture::scanForNames(
    SCANAPI_HANDLE handle, ReportCollector& collector, const QByteArray& path, int32_t expectedCode)
{
    collector.clear();
    // An EXPECT, not an ASSERT, since ASSERT cannot leave a function that returns a value; the
    // names found are returned even when the code differs.
    EXPECT_EQ(scan(handle, path), expectedCode) << path.constData();
    return collector.detectionNames();
}

int32_t EngineFixture::applyApplicationOptions(SCANAPI_HANDLE handle)
{
    const std::pair<uint32_t, const wchar_t*> options[] = { { 1000, L"12870" }, { 45, L"0" }, { 13, L"0" },
        { 14, L"0" }, { 3, L"1" }, { 5, L"20" }, { 6, L"50" }, { 7, L"0" }, { 9, L"1" }, { 10, L"2" }, { 31, L"0" },
        { 1001, L"0" }, { 1002, L"1200" }, { 30, L"SMART" }, { 33, L"0" } };
    for (const auto& [id, value] : options) {
        if (const int32_t code = SCANAPI_set(handle, id, value); code != SCANAPI_OK)
            return code;
    }
    return SCANAPI_OK;
}

QString EngineFixture::query(SCANAPI_HANDLE handle, uint32_t id)
{
    STCHAR buffer[256] {};
    // The size is passed in bytes, not characters: with the four-byte wchar_t of Linux that is
    // 1024 for 256 characters.
    uint64_t size = sizeof(buffer);
    if (SCANAPI_get(handle, id, buffer, &size) != SCANAPI_OK)
        return QStringLiteral("<failed>");
    return QString::fromWCharArray(buffer);
}

QByteArray EngineFixture::writeFile(const QByteArray& name, const QByteArray& content)
{
    // By bytes: names that are not UTF-8 must reach the disk unchanged.
    const QByteArray path = QFile::encodeName(filesDir()) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return {};
    // A short write counts as failure, and the caller then gets an empty path instead of a
    // truncated file's.
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return written ? path : QByteArray();
}

bool EngineFixture::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(filesDir());
    process.start(program, arguments);
    // False as well when the program cannot be started, crashes or runs longer than 30 seconds.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Built from parts so that this source file is not itself a detection.
QByteArray EngineFixture::eicar()
{
    return QByteArrayLiteral("X5O!P%@AP[4\\PZX54(P^)7CC)7}$")
        + QByteArrayLiteral("EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*");
}

QByteArray EngineFixture::marker(const char* kind)
{
    // The kind is appended as it is: marker("a") gives "HARLIX-FIXTURE-a".
    return QByteArrayLiteral("HARLIX-FIXTURE-") + QByteArray(kind);
}

} // namespace hx::test
