#pragma once

#include "engine/scanning/AvDirectoryWalk.h"
#include "scanapi/scanapi.h"

#include <iosfwd>

struct AvEngineFunctions;

// The engine examples' reports on an instance, written to a report stream.

// The engine, definitions and signature-count versions (queries 2001, 2002, 2005). 0 or the first failing code.
int AvEngineVersionPrint(const AvEngineFunctions& engine, SCANAPI_HANDLE instance, std::ostream* report);
// The instance's options FPC, REPAIR, ARCHIVE_SCAN, ARCHIVE_MAX_SIZE, ARCHIVE_MAX_REC, ARCHIVE_MAX_RATIO,
// ARCHIVE_MAX_COUNT, HEUR_MACRO, HEUR_LEVEL and MAILBOX_SCAN. 0 or the first failing code.
int AvEngineOptionsPrint(const AvEngineFunctions& engine, SCANAPI_HANDLE instance, std::ostream* report);
// Scans one file after resetting the user data and reports the result on its report stream; answers the result.
int AvEngineScanTest(
    const AvEngineFunctions& engine, SCANAPI_HANDLE instance, AvEngineUserData* userData, const char* path);

// Flushes the user data's report stream, closes it when it is a file stream, and detaches it.
void AvEngineUserDataCloseReport(AvEngineUserData* userData);

// The on-demand scans' folder walk without their skip rules, with the examples' texts.
void AvEngineExampleDirectoryWalk(
    const QByteArray& dir, int maxDepth, std::ostream* stream, const AvDirectoryWalkCallback& callback);
