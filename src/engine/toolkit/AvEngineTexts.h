#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The engine's text tables: names of log levels, report kinds and object kinds, the texts of information and
// warning bits and of result codes, and the names of file-event flags.

// 0 "DEBUG" to 4 "ERROR"; anything else "UNKNOWN".
const char* AvEngineLogLevelName(uint32_t level);
// 1 "infected", 2 "suspicious", 3 "error", 4 "finished"; anything else "unknown".
const char* AvEngineReportKindName(uint32_t kind);
// 1 "archive file", 2 "file inside archive", 3 "unknown", 4 "regular file"; anything else "unknown".
const char* AvEngineObjectKindName(uint32_t kind);
// "Error: ..." for a result code; "Error: Unknown error code!" for a code without a text.
const char* AvEngineErrorText(int code);

// Append one line ("Info: ..." or "Warn: ...", each ending in a line break) per set bit, in the engine's order, to
// the 0-terminated text in a buffer of the given capacity. False when a line did not fit; the text stays
// terminated and holds the lines that did.
bool AvEngineInformationText(uint32_t flags, char* text, size_t capacity);
bool AvEngineWarningText(uint32_t flags, char* text, size_t capacity);

// "kFSEventStreamEventFlagNone" for 0; else ", <name>" for each set bit from 0x1 to 0x400000 in ascending order, or
// "UNKNOWN" when none of those bits is set.
std::string AvEngineFileEventFlagNames(uint32_t flags);
