/*
 * Maps the engine's numbers and flag bits to fixed texts. Single values are looked up in small
 * arrays or a code table and answer a fallback text when unlisted. Information and warning flags
 * share one template that appends whole lines to a caller's buffer, whereas file-event flags are
 * joined into a new string. The tables are constant and there is no changing state, so calls from
 * several threads need no lock as long as each has its own buffer.
 */
#include "engine/toolkit/AvEngineTexts.h"

#include <cstring>
#include <iterator>

namespace {

// Pairs one flag bit with its line; the line break is added when the line is appended.
struct BitText
{
    uint32_t bit;
    const char* text;
};

// The order of the entries is the order of the output, not that of the bits: 0x80 stands before
// 0x8, so flags 0x88 give the autostart line first and the deleted-macros line second.
constexpr BitText kInformation[] = {
    { 0x1, "Info: OLE2 file" },
    { 0x2, "Info: Word template" },
    { 0x4, "Info: File contains macros" },
    { 0x80, "Info: File contains macros with autostart enabled" },
    { 0x8, "Info: All macros were deleted" },
    { 0x10, "Info: Encrypted marker" },
    { 0x20, "Info: HTML file contains active content" },
    { 0x40, "Info: File is a mailbox" },
};

// The same bit means something else here than in the information table: 0x1 is "Info: OLE2 file"
// there and a virus warning here, so the report's level must decide which table is used.
constexpr BitText kWarnings[] = {
    { 0x1, "Warn: File potentially damaged by a virus" },
    { 0x2, "Warn: OLE-File is potentially damaged" },
    { 0x4, "Warn: File is suspicious" },
    { 0x8, "Warn: An abort was triggered by the progress callback" },
    { 0x10, "Warn: Malformed header" },
    { 0x20, "Warn: Arch bomb" },
    { 0x40, "Warn: Ratio exceeded" },
    { 0x80, "Warn: Extraction size exceeded" },
};

// The file-event flags by bit, 0x1 first.
constexpr const char* kFileEventFlags[] = {
    "kFSEventStreamEventFlagMustScanSubDirs",
    "kFSEventStreamEventFlagUserDropped",
    "kFSEventStreamEventFlagKernelDropped",
    "kFSEventStreamEventFlagEventIdsWrapped",
    "kFSEventStreamEventFlagHistoryDone",
    "kFSEventStreamEventFlagRootChanged",
    "kFSEventStreamEventFlagMount",
    "kFSEventStreamEventFlagUnmount",
    "kFSEventStreamEventFlagItemCreated",
    "kFSEventStreamEventFlagItemRemoved",
    "kFSEventStreamEventFlagItemInodeMetaMod",
    "kFSEventStreamEventFlagItemRenamed",
    "kFSEventStreamEventFlagItemModified",
    "kFSEventStreamEventFlagItemFinderInfoMod",
    "kFSEventStreamEventFlagItemChangeOwner",
    "kFSEventStreamEventFlagItemXattrMod",
    "kFSEventStreamEventFlagItemIsFile",
    "kFSEventStreamEventFlagItemIsDir",
    "kFSEventStreamEventFlagItemIsSymlink",
    "kFSEventStreamEventFlagOwnEvent",
    "kFSEventStreamEventFlagItemIsHardlink",
    "kFSEventStreamEventFlagItemIsLastHardlink",
    "kFSEventStreamEventFlagItemCloned",
};

struct CodeText
{
    int code;
    const char* text;
};

// The numbers have gaps, and a code without an entry, such as 2, gets the fallback text of
// AvEngineErrorText. Two codes may share a text, as 25 and 69 do, so a text does not lead back to
// a single code.
constexpr CodeText kErrors[] = {
    { 1, "Error: Invalid parameter" },
    { 4, "Error: Buffer too small" },
    { 7, "Error: Out of memory" },
    { 8, "Error: One or more VDF files not found" },
    { 9, "Error: Failed to read VDF file" },
    { 10, "Error: Failed to check VDF file signature" },
    { 13, "Error: One or more engine files not found" },
    { 17, "Error: Invalid key file (CRC error)" },
    { 18, "Error: Internal error" },
    { 19, "Error: Unsupported feature" },
    { 21, "Error: Unsupported option" },
    { 22, "Error: Maximum archive recursion reached!" },
    { 23, "Error: Maximum archive size reached!" },
    { 24, "Error: Maximum archive ratio reached!" },
    { 25, "Error: Encrypted content found!" },
    { 26, "Error: Archive type unsupported!" },
    { 27, "Error: Error while processing file!" },
    { 28, "Error: Not all file contents could be scanned!" },
    { 29, "Error: File is part of a multi-volume archive!" },
    { 30, "Error: Maximum archive number of files in archive reached!" },
    { 31, "Error: Scan aborted (requested by user)!" },
    { 32, "Error: Scan aborted (timeout reached)!" },
    { 33, "Error: File open error" },
    { 34, "Error: File read error" },
    { 35, "Error: File write error" },
    { 38, "Error: Not an absolute path" },
    { 40, "Error: matched!" },
    { 41, "Error: Conversion failed" },
    { 46, "Error: Failed to repair file!" },
    { 47, "Error: Failed to create file" },
    { 48, "Error: Failed to delete file" },
    { 49, "Error: Failed to close file" },
    { 50, "Error: Unknown engine error occurred" },
    { 68, "Error: Operation could not be performed (resource is busy)" },
    { 69, "Error: Encrypted content found!" },
    { 70, "Error: Memory area not addressable" },
    { 71, "Error: Internal memory limit reached" },
    { 72, "Error: Read block unexpected end!" },
    { 73, "Error: Invalid archive header!" },
    { 74, "Error: Invalid compressed data!" },
    { 75, "Error: Obsolete information!" },
    { 76, "Error: Invalid specified format!" },
    { 77, "Error: Invalid header signature!" },
    { 78, "Error: Invalid data signature!" },
    { 79, "Error: Invalid file signature!" },
    { 80, "Error: Invalid decompression table!" },
    { 81, "Error: Unexpected end of file reached!" },
    { 82, "Error: Archive handle not initialized!" },
    { 83, "Error: Archive invalid or corrupted!" },
    { 84, "Error: Callback invalid or causes an error!" },
    { 85, "Error: Archive contents cannot be extracted!" },
    { 86, "Error: APC error occurred" },
    { 87, "Error: Communication with cloud server failed" },
    { 88, "Error: APC protocol is not supported" },
    { 89, "Error: APC timeout occurred" },
    { 90, "Error: APC declared unreachable (too many failed scans with APC)" },
    { 91, "Error: Not all objects could be scanned with APC" },
    { 93, "Error: APC authentication failed" },
    { 94, "Error: APC authentication was not successful. Retry later" },
    { 95, "Error: APC random id is invalid, not accesible or not computable" },
    { 98, "Error: APC is permanently disabled" },
    { 99, "Error: APC timeout restrictions not met: APCConnectionTimeout < APCScanTimeout < ScanTimeout" },
    { 100, "Error: Could not determine category for object scanned with APC" },
    { 101, "Error: APC quota limit reached" },
    { 1000, "Error: Compression method unsupported!" },
};

// Appends the line of each set bit behind the text already in the buffer. A line goes in whole or
// not at all, and the text is terminated again after each one. Bits without an entry are ignored
// and do not make the result false.
template <size_t N> bool appendBitLines(const BitText (&table)[N], uint32_t flags, char* text, size_t capacity)
{
    if (!text || capacity == 0)
        return false;
    size_t length = strnlen(text, capacity);
    // No terminator was found within the capacity, so the last byte is given up to make the text
    // valid, and nothing can be added.
    if (length == capacity) {
        text[capacity - 1] = '\0';
        return false;
    }
    for (const BitText& entry : table) {
        if (!(flags & entry.bit))
            continue;
        // One more than the text, for the line break.
        const size_t lineLength = std::strlen(entry.text) + 1;
        // The comparison keeps a byte for the terminator. "Info: OLE2 file" needs 16 bytes with
        // its break: an empty buffer of 17 takes it, one of 16 does not. The first line that does
        // not fit ends the work, even if a later one is shorter.
        if (length + lineLength >= capacity)
            return false;
        // Copies without the literal's terminator; the line break takes that place and the new
        // terminator follows it.
        std::memcpy(text + length, entry.text, lineLength - 1);
        text[length + lineLength - 1] = '\n';
        length += lineLength;
        text[length] = '\0';
    }
    return true;
}

} // namespace

const char* AvEngineLogLevelName(uint32_t level)
{
    static constexpr const char* names[] = { "DEBUG", "INFO", "WARNING", "ALERT", "ERROR" };
    // The level is unsigned, so the upper bound alone keeps the index inside the array.
    return level < std::size(names) ? names[level] : "UNKNOWN";
}

const char* AvEngineReportKindName(uint32_t kind)
{
    static constexpr const char* names[] = { "infected", "suspicious", "error", "finished" };
    // Kinds count from 1 and the array from 0: kind 2 reads names[1], "suspicious". The lower
    // bound stops kind 0 from wrapping round to a huge index.
    return kind >= 1 && kind <= std::size(names) ? names[kind - 1] : "unknown";
}

const char* AvEngineObjectKindName(uint32_t kind)
{
    // The third entry is itself "unknown", so callers cannot tell kind 3 from a kind out of range
    // by the name.
    static constexpr const char* names[] = { "archive file", "file inside archive", "unknown", "regular file" };
    return kind >= 1 && kind <= std::size(names) ? names[kind - 1] : "unknown";
}

// Searches the table from the front, since the codes are too scattered to serve as an index. The
// text is a literal that the caller must not free.
const char* AvEngineErrorText(int code)
{
    for (const CodeText& entry : kErrors) {
        if (entry.code == code)
            return entry.text;
    }
    return "Error: Unknown error code!";
}

// Appends rather than replaces, so the buffer must hold a terminated text, if only an empty one,
// before the first call.
bool AvEngineInformationText(uint32_t flags, char* text, size_t capacity)
{
    return appendBitLines(kInformation, flags, text, capacity);
}

bool AvEngineWarningText(uint32_t flags, char* text, size_t capacity)
{
    return appendBitLines(kWarnings, flags, text, capacity);
}

std::string AvEngineFileEventFlagNames(uint32_t flags)
{
    // Handled first, so that an empty result at the end can only mean that none of the set bits
    // has a name.
    if (flags == 0)
        return "kFSEventStreamEventFlagNone";
    std::string names;
    // The position in the table is the bit number, so a new name must go in at its own bit; the 23
    // entries cover bits 0 to 22.
    for (size_t bit = 0; bit < std::size(kFileEventFlags); ++bit) {
        // Each name brings its own separator, so the result starts with one: 0x3 gives ",
        // kFSEventStreamEventFlagMustScanSubDirs, kFSEventStreamEventFlagUserDropped".
        if (flags & (uint32_t(1) << bit))
            names += std::string(", ") + kFileEventFlags[bit];
    }
    // 0x800000 alone gives "UNKNOWN", but 0x800001 gives just the first name and the unlisted bit
    // leaves no trace.
    return names.empty() ? "UNKNOWN" : names;
}
