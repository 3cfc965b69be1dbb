/*
 * Prints an engine instance's versions and options, scans one file and reports the outcome, and
 * closes the report stream afterwards. Each printed value goes from an id in a table through
 * readValue, which asks the engine, to printValues, which writes the line. The SCANAPI_get and
 * SCANAPI_scan entries are tested for null before the calls made through them. The report stream
 * travels as a pointer in the user data, so AvEngineUserDataCloseReport belongs after the last
 * scan that reports to it.
 */
#include "engine/toolkit/AvEngineExampleScan.h"

#include "engine/library/AvEngineFunctions.h"
#include "engine/library/AvEngineSupport.h"
#include "engine/library/AvEngineWideText.h"

#include <QString>

#include <cwchar>
#include <fstream>
#include <iterator>
#include <ostream>

namespace {

struct Labelled
{
    uint32_t id;
    const char* label;
};

// These labels carry their own tab, since AvEngineVersionPrint passes an empty prefix; the option
// labels get theirs from the prefix.
constexpr Labelled kVersions[] = {
    { SCANAPI_QUERY_ENGINE_VERSION, "\tAVE version: " },
    { SCANAPI_QUERY_VDF_VERSION, "\t[AvEngine] VDF version: " },
    { SCANAPI_QUERY_VDF_SIGCOUNT, "\t[AvEngine] scanapi vdf sigcount: " },
};

constexpr Labelled kOptions[] = {
    { SCANAPI_OPTION_FPC, "FPC: " },
    { SCANAPI_OPTION_REPAIR, "REPAIR: " },
    { SCANAPI_OPTION_ARCHIVE_SCAN, "ARCHIVE_SCAN: " },
    { SCANAPI_OPTION_ARCHIVE_MAX_SIZE, "ARCHIVE_MAX_SIZE: " },
    { SCANAPI_OPTION_ARCHIVE_MAX_REC, "ARCHIVE_MAX_REC: " },
    { SCANAPI_OPTION_ARCHIVE_MAX_RATIO, "ARCHIVE_MAX_RATIO: " },
    { SCANAPI_OPTION_ARCHIVE_MAX_COUNT, "ARCHIVE_MAX_COUNT: " },
    { SCANAPI_OPTION_HEUR_MACRO, "HEUR_MACRO: " },
    { SCANAPI_OPTION_HEUR_LEVEL, "HEUR_LEVEL: " },
    { SCANAPI_OPTION_MAILBOX_SCAN, "MAILBOX_SCAN: " },
};

// One option or query value as UTF-8 text, read into a fixed buffer.
int readValue(const AvEngineFunctions& engine, SCANAPI_HANDLE instance, uint32_t id, QByteArray* text)
{
    if (!engine.SCANAPI_get)
        return SCANAPI_E_INTERNAL;
    STCHAR wide[256] = {};
    // Counted in bytes: with a four-byte STCHAR, 1020 of the 1024 bytes, or 255 characters.
    uint64_t size = sizeof(wide) - sizeof(STCHAR); // room for the terminator whatever the engine writes
    const int result = engine.SCANAPI_get(instance, id, wide, &size);
    if (result == SCANAPI_OK)
        *text = QString::fromWCharArray(wide, qsizetype(wcsnlen(wide, std::size(wide)))).toUtf8();
    return result;
}

// Writes "<prefix><label><value>" per entry, or "<prefix><label>failed: <code>"; answers the first failing code.
template <size_t N>
int printValues(const AvEngineFunctions& engine, SCANAPI_HANDLE instance, std::ostream* report,
    const Labelled (&table)[N], const char* prefix)
{
    // A failure does not stop the loop, so each entry gets its line. Results 0, 5, 7 return 5,
    // since only a first value still at SCANAPI_OK is replaced.
    int first = SCANAPI_OK;
    for (const Labelled& entry : table) {
        QByteArray text;
        const int result = readValue(engine, instance, entry.id, &text);
        if (result == SCANAPI_OK)
            AvEngineReportPrintf(report, "%s%s%s\n", prefix, entry.label, text.constData());
        else
            AvEngineReportPrintf(report, "%s%sfailed: %d\n", prefix, entry.label, result);
        if (first == SCANAPI_OK)
            first = result;
    }
    return first;
}

} // namespace

int AvEngineVersionPrint(const AvEngineFunctions& engine, SCANAPI_HANDLE instance, std::ostream* report)
{
    return printValues(engine, instance, report, kVersions, "");
}

int AvEngineOptionsPrint(const AvEngineFunctions& engine, SCANAPI_HANDLE instance, std::ostream* report)
{
    AvEngineReportPrintf(report, "[AvEngine] Checking the previously set options\n");
    return printValues(engine, instance, report, kOptions, "\t");
}

int AvEngineScanTest(
    const AvEngineFunctions& engine, SCANAPI_HANDLE instance, AvEngineUserData* userData, const char* path)
{
    if (!userData || !path || !engine.SCANAPI_scan)
        return SCANAPI_E_INVALID_PARAMETER;
    // Read before the reset, so the lines below do not depend on what the reset does to the field.
    auto* report = static_cast<std::ostream*>(userData->report_stream);
    AvEngineUserDataReset(userData);
    const AvEngineWideText widePath(engine, QByteArray(path));
    // When the path cannot be converted, the engine is not called and the conversion's code is
    // reported as the result.
    const int result = widePath.ok() ? engine.SCANAPI_scan(instance, widePath.get()) : widePath.result();
    if (result == SCANAPI_OK)
        AvEngineReportPrintf(report, "[AvEngine] Scan returned %d.\n", result);
    else
        AvEngineReportPrintf(report, "%s failed: %d\n\n", path, result);
    return result;
}

void AvEngineUserDataCloseReport(AvEngineUserData* userData)
{
    if (!userData || !userData->report_stream)
        return;
    auto* report = static_cast<std::ostream*>(userData->report_stream);
    report->flush();
    // A stream that is not a file, such as std::cout, is only flushed.
    if (auto* file = dynamic_cast<std::ofstream*>(report))
        file->close();
    // Makes a second call return at the top. The stream object is not deleted here and remains its
    // owner's.
    userData->report_stream = nullptr;
}

void AvEngineExampleDirectoryWalk(
    const QByteArray& dir, int maxDepth, std::ostream* stream, const AvDirectoryWalkCallback& callback)
{
    AvDirectoryWalkControl control;
    control.depthWarning = "%s ... WARNING: Max directory recursion level reached\n";
    AvEngineDirectoryWalk(dir, maxDepth, 0, stream, callback, control);
}
