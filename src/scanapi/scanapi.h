/*
 * SCANAPI: the C interface of the scanning engine library "libscanapi.so".
 *
 * The application opens the library at run time and resolves every entry of SCANAPI_FUNCTIONS by name; the engine
 * library, the application's engine bridge and the test engine all build on this one header. Every record layout is
 * fixed by the static assertions at the end, for x86-64 and other LP64 Linux targets.
 *
 * Conventions
 * - Every entry returns a 32-bit result code (SCANAPI_OK = 0, otherwise one of the SCANAPI_E_* codes) unless noted.
 *   No entry lets a C++ exception escape.
 * - Text the engine takes or gives is an STCHAR string: the platform's 4-byte wchar_t, 0-terminated. File names that
 *   are not valid UTF-8 survive the round trip CharToSTCHAR -> STCHARToChar byte for byte: each byte that is not part
 *   of a valid UTF-8 sequence becomes the code point U+DC00 + byte and turns back into that byte.
 * - Strings the library allocates for the caller are released with free().
 * - A caller that resolves the entries with dlsym() types each pointer as decltype(&SCANAPI_...) (C++) or
 *   __typeof__(&SCANAPI_...) (C); the declarations below are the only prototypes.
 * - The engine is process-wide: SCANAPI_initialize loads the definitions once; instances made by
 *   SCANAPI_create_instance share it. Different instances may scan at the same time on different threads; one
 *   instance scans on one thread at a time (a second concurrent SCANAPI_scan on it returns SCANAPI_E_BUSY).
 * - Callbacks run synchronously inside SCANAPI_scan on the calling thread. Their return value is reserved: return 0.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#define SCANAPI_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define SCANAPI_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define SCANAPI_EXPORT __attribute__((visibility("default")))

typedef wchar_t STCHAR;

/* Interface version carried in AvEngineInitRecord. */
#define SCANAPI_VERSION_MAJOR 5u
#define SCANAPI_VERSION_MINOR 5u

/* Result codes */
enum
{
    SCANAPI_OK = 0,
    SCANAPI_E_INVALID_PARAMETER = 1,
    SCANAPI_E_BUFFER_TOO_SMALL = 4,
    SCANAPI_E_NO_MEMORY = 7,
    SCANAPI_E_VDF_NOT_FOUND = 8, /* the index "idx" or a file it lists is missing */
    SCANAPI_E_VDF_READ = 9, /* the index or a database file cannot be read or parsed */
    SCANAPI_E_VDF_CHECK = 10, /* a database file's size differs from the index (the updater checks SHA-256) */
    SCANAPI_E_ENGINE_FILES_NOT_FOUND = 13, /* the engine or definitions folder does not exist */
    SCANAPI_E_INVALID_KEY = 17, /* the key file is missing, unreadable or for another product */
    SCANAPI_E_INTERNAL = 18,
    SCANAPI_E_UNSUPPORTED_FEATURE = 19,
    SCANAPI_E_UNSUPPORTED_OPTION = 21,
    SCANAPI_E_MAX_RECURSION = 22,
    SCANAPI_E_MAX_SIZE = 23,
    SCANAPI_E_MAX_RATIO = 24,
    SCANAPI_E_ENCRYPTED = 25,
    SCANAPI_E_ARCHIVE_UNSUPPORTED = 26,
    SCANAPI_E_PROCESSING = 27,
    SCANAPI_E_INCOMPLETE = 28,
    SCANAPI_E_MULTI_VOLUME = 29,
    SCANAPI_E_MAX_COUNT = 30,
    SCANAPI_E_ABORTED = 31,
    SCANAPI_E_TIMEOUT = 32,
    SCANAPI_E_FILE_OPEN = 33,
    SCANAPI_E_FILE_READ = 34,
    SCANAPI_E_FILE_WRITE = 35,
    SCANAPI_E_NOT_ABSOLUTE = 38,
    SCANAPI_E_MATCHED = 40,
    SCANAPI_E_CONVERSION = 41,
    SCANAPI_E_UNKNOWN = 50,
    SCANAPI_E_ALREADY_INITIALIZED = 64, /* SCANAPI_initialize while initialised: uninitialise, then try again */
    SCANAPI_E_NOT_INITIALIZED = 65, /* an instance is asked for before SCANAPI_initialize succeeded */
    SCANAPI_E_BUSY = 68, /* the instance is scanning on another thread */
};

/* Option ids (SCANAPI_set / SCANAPI_get on an instance; values are decimal or keyword wide strings) */
enum
{
    SCANAPI_OPTION_ARCHIVE_SCAN = 3, /* "0"/"1": look inside archives (default "1") */
    SCANAPI_OPTION_ARCHIVE_MAX_SIZE = 4, /* bytes scanned per file incl. extracted content, "0" = no limit (400 MiB) */
    SCANAPI_OPTION_ARCHIVE_MAX_REC = 5, /* archive nesting depth, 1..100 (default "20") */
    SCANAPI_OPTION_ARCHIVE_MAX_RATIO = 6, /* kept and read back; options 4 and 7 are what bound archive bombs */
    SCANAPI_OPTION_ARCHIVE_MAX_COUNT = 7, /* files taken from one file, "0" = no limit (default "0") */
    SCANAPI_OPTION_MAILBOX_SCAN = 8, /* "0"/"1": parse mail and mailboxes (default "1") */
    SCANAPI_OPTION_HEUR_MACRO = 9, /* "0"/"1": report office documents with macros (default "0") */
    SCANAPI_OPTION_HEUR_LEVEL = 10, /* "0" off .. "3" high (default "2") */
    SCANAPI_OPTION_REPAIR = 13, /* "0" only; repairing files is not supported */
    SCANAPI_OPTION_NOTIFY_REPAIR = 14, /* "0"/"1": accepted, no effect without repair */
    SCANAPI_OPTION_SCAN_MODE = 30, /* "SMART" or "ALL": both identify file types by content */
    SCANAPI_OPTION_MIME_SCAN = 31, /* "0"/"1": decode MIME parts even when mailbox scan is off */
    SCANAPI_OPTION_SCAN_PROGRESS = 33, /* "0" only; progress reports are not supported */
    SCANAPI_OPTION_FPC = 45, /* "0"/"1": false-positive control; accepted, no local effect */
    SCANAPI_OPTION_PRODUCT = 1000, /* product number, unsigned decimal */
    SCANAPI_OPTION_DETECT_ALLTYPES = 1001, /* "0"/"1": also report potentially unwanted applications */
    SCANAPI_OPTION_SCAN_TIMEOUTS = 1002, /* seconds per file, "0" = no limit (default "1200") */
};
/* Limits (options 4, 5, 6, 7 and 1002) are shared by every instance of the engine: the value set last applies. */

/* Query ids (SCANAPI_get; the answer is a 0-terminated STCHAR string) */
enum
{
    SCANAPI_QUERY_ENGINE_VERSION = 2001, /* engine version text */
    SCANAPI_QUERY_VDF_VERSION = 2002, /* definitions version: the "version" of the index "idx", decimal */
    SCANAPI_QUERY_VDF_SIGCOUNT = 2005, /* number of signatures loaded, decimal */
};

/* Callback ids (SCANAPI_register_callback) */
enum
{
    SCANAPI_CALLBACK_REPORT = 0, /* detections and "file finished" (AvEngineReport types 1, 2 and 4) */
    SCANAPI_CALLBACK_REPORT_ERROR = 3, /* errors, warnings and information about the scanned file (type 3) */
    SCANAPI_CALLBACK_PATH = 5, /* once per SCANAPI_scan before the file is read; data->path is the file */
};

/* Report types, object kinds, levels, sources */
enum
{
    SCANAPI_REPORT_INFECTED = 1,
    SCANAPI_REPORT_SUSPICIOUS = 2,
    SCANAPI_REPORT_ERROR = 3,
    SCANAPI_REPORT_FINISHED = 4,
};
enum
{
    SCANAPI_OBJECT_ARCHIVE = 1,
    SCANAPI_OBJECT_IN_ARCHIVE = 2,
    SCANAPI_OBJECT_UNKNOWN = 3,
    SCANAPI_OBJECT_FILE = 4,
};
enum
{
    SCANAPI_LEVEL_ERROR = 0,
    SCANAPI_LEVEL_WARNING = 1,
    SCANAPI_LEVEL_INFO = 2,
};
enum
{
    SCANAPI_SOURCE_SCAN = 1, /* the object is the path handed to SCANAPI_scan */
    SCANAPI_SOURCE_PATH_CALLBACK = 2, /* the same, and it was announced to the registered path callback first */
};
/* Warning bits of an error report with level SCANAPI_LEVEL_WARNING (AvEngineReport.flags). */
enum
{
    SCANAPI_WARN_DAMAGED = 0x1,
    SCANAPI_WARN_OLE_DAMAGED = 0x2,
    SCANAPI_WARN_SUSPICIOUS = 0x4,
    SCANAPI_WARN_ABORTED = 0x8,
    SCANAPI_WARN_MALFORMED_HEADER = 0x10,
    SCANAPI_WARN_ARCHIVE_BOMB = 0x20,
    SCANAPI_WARN_RATIO_EXCEEDED = 0x40,
    SCANAPI_WARN_SIZE_EXCEEDED = 0x80,
};

/* Log levels of SCANAPI_set_log_callback. */
enum
{
    SCANAPI_LOG_DEBUG = 0,
    SCANAPI_LOG_INFO = 1,
    SCANAPI_LOG_WARNING = 2,
    SCANAPI_LOG_ALERT = 3,
    SCANAPI_LOG_ERROR = 4,
};

/* Records */

/* Handed to SCANAPI_initialize. The key file is a text file with a line "product=<number>" equal to product. */
typedef struct AvEngineInitRecord
{
    uint32_t version_major; /* SCANAPI_VERSION_MAJOR */
    uint32_t version_minor; /* SCANAPI_VERSION_MINOR */
    uint32_t product; /* product number; the key file must be issued for it */
    uint32_t reserved; /* 0 */
    const STCHAR* engine_dir; /* engine working folder (required) */
    const STCHAR* vdf_dir; /* folder of "idx" and the database files it lists; null or empty = engine_dir */
    const STCHAR* temp_dir; /* folder for temporary files while scanning; null or empty = $TMPDIR or /tmp */
    const STCHAR* key_file; /* key file path (required) */
} AvEngineInitRecord;

/* Instance flags (AvEngineInstanceRecord.flags). */
enum
{
    /* The instance scans in a process of its own, forked from a scan server that loads the same definitions, so that
     * instances scanning at the same time share none of libclamav's process-wide locks and mappings, and a file that
     * makes the engine crash ends only that process. A file whose process ends while scanning it is scanned once more
     * in a fresh process; when that one ends too, the scan answers SCANAPI_E_PROCESSING (the file was not scanned
     * whole). The processes end with the application, however it ends. Its scans run at low CPU and I/O priority.
     * Without a server program (SCANAPI_GLOBAL_SCAN_SERVER), or when the server cannot start or loaded other
     * definitions, the instance scans in the calling process. */
    SCANAPI_INSTANCE_OWN_PROCESS = 0x1,
};

/* Signals (SCANAPI_send_signal). */
enum
{
    /* Stops the instance's scans: one running in the instance's own process ends at once (the process is ended), one
     * running in the calling process finishes its file; later scans do not start. Each answers SCANAPI_E_ABORTED,
     * reported as type 3 before type 4. Any thread. */
    SCANAPI_SIGNAL_STOP = 1,
    /* Lets the instance scan again after SCANAPI_SIGNAL_STOP. */
    SCANAPI_SIGNAL_RESUME = 2,
};

/* Global options (SCANAPI_global_set). */
enum
{
    SCANAPI_GLOBAL_SCAN_SERVER = 3001, /* absolute path of the scan server program; empty = none */
};

/* Handed to SCANAPI_create_instance. All zero selects the defaults; reserved fields must be zero. */
typedef struct AvEngineInstanceRecord
{
    uint32_t version; /* 0 */
    uint32_t flags; /* 0 or SCANAPI_INSTANCE_OWN_PROCESS */
    uint64_t reserved[5];
} AvEngineInstanceRecord;

/* The application's per-instance record handed to SCANAPI_set_user_data; the engine only passes the pointer back in
 * AvEngineCallbackData.user_data and never reads or writes the record. */
typedef struct AvEngineUserData
{
    uint32_t verbose;
    char text[1024];
    uint32_t counter;
    void* log_stream; /* std::ostream* or null */
    void* report_stream; /* std::ostream* or null */
} AvEngineUserData;

/* What a report callback's data points to (AvEngineCallbackData.report). Valid only during the callback. */
typedef struct AvEngineReport
{
    uint32_t object_kind; /* SCANAPI_OBJECT_* */
    uint32_t type; /* SCANAPI_REPORT_* */
    uint32_t level; /* type 3: SCANAPI_LEVEL_*; else 0 */
    uint32_t code; /* type 3 at error level: the SCANAPI_E_* code the scan returns; else 0 */
    uint32_t source; /* SCANAPI_SOURCE_* */
    uint32_t flags; /* type 3: SCANAPI_WARN_* bits at warning level; else 0 */
    const STCHAR* name; /* type 1/2: threat name, e.g. "TR/Agent.Fixture.A"; else null */
    const STCHAR* category; /* type 1/2: risk category, e.g. "Troyan"; else null */
    const STCHAR* message; /* type 1/2: text naming the threat; type 3: what went wrong; type 4: null */
    const STCHAR* object_path; /* the path handed to SCANAPI_scan */
    uint64_t reserved;
} AvEngineReport;

typedef struct AvEngineInstance* SCANAPI_HANDLE;

/* What every callback receives. Valid only during the callback. */
typedef struct AvEngineCallbackData
{
    uint32_t type; /* the SCANAPI_CALLBACK_* id the callback was registered with */
    uint32_t reserved;
    SCANAPI_HANDLE instance;
    void* user_data; /* as given to SCANAPI_set_user_data */
    const AvEngineReport* report; /* null for SCANAPI_CALLBACK_PATH */
    const STCHAR* path; /* the path handed to SCANAPI_scan */
} AvEngineCallbackData;

typedef int32_t (*SCANAPI_CALLBACK)(AvEngineCallbackData* data);
/* Receives the engine's own messages, UTF-8, without a trailing line break. Called on any thread. */
typedef void (*SCANAPI_LOG_CALLBACK)(uint32_t level, const char* message, void* context);

/* Entries */

/* Process-wide log sink; null restores the default (warnings and errors to stderr). */
SCANAPI_EXPORT int32_t SCANAPI_set_log_callback(SCANAPI_LOG_CALLBACK callback, void* context);
/* Checks the key, loads exactly the databases the index lists. SCANAPI_E_ALREADY_INITIALIZED when already done. */
SCANAPI_EXPORT int32_t SCANAPI_initialize(const AvEngineInitRecord* record);
/* Drops the engine; instances still alive keep working on the definitions they were made with until released. */
SCANAPI_EXPORT int32_t SCANAPI_uninitialize(void);
/* Cloud lookups are not available: SCANAPI_E_UNSUPPORTED_FEATURE. */
SCANAPI_EXPORT int32_t SCANAPI_APC_initialize(const void* config);
SCANAPI_EXPORT int32_t SCANAPI_APC_uninitialize(void);
SCANAPI_EXPORT int32_t SCANAPI_APC_get_version(STCHAR* buffer, uint64_t* size);
SCANAPI_EXPORT int32_t SCANAPI_create_instance(const AvEngineInstanceRecord* record, SCANAPI_HANDLE* handle);
/* Releases *handle and sets it to null. */
SCANAPI_EXPORT int32_t SCANAPI_release_instance(SCANAPI_HANDLE* handle);
/* Library version: major, minor, patch, build. */
SCANAPI_EXPORT int32_t SCANAPI_get_version(uint32_t version[4]);
SCANAPI_EXPORT int32_t SCANAPI_set_user_data(SCANAPI_HANDLE handle, void* user_data);
SCANAPI_EXPORT int32_t SCANAPI_get_user_data(SCANAPI_HANDLE handle, void** user_data);
/* 1 while the instance scans, 0 otherwise (also for a null handle). */
SCANAPI_EXPORT int32_t SCANAPI_is_running(SCANAPI_HANDLE handle);
SCANAPI_EXPORT int32_t SCANAPI_is_running_ex(SCANAPI_HANDLE handle, uint32_t* running);
/* One function per id and instance; registering again replaces it. */
SCANAPI_EXPORT int32_t SCANAPI_register_callback(SCANAPI_HANDLE handle, uint32_t id, SCANAPI_CALLBACK callback);
/* Removes the function registered for id when it is callback. */
SCANAPI_EXPORT int32_t SCANAPI_unregister_callback(SCANAPI_HANDLE handle, uint32_t id, SCANAPI_CALLBACK callback);
/* Scans one file (absolute path). SCANAPI_OK when it was scanned whole, infected or not: each matching signature is
 * reported once to the report callback (type 1), then type 4 ends the file. A file that could not be scanned whole
 * gives SCANAPI_E_FILE_OPEN, SCANAPI_E_FILE_READ, SCANAPI_E_TIMEOUT or a limit code (SCANAPI_E_MAX_RECURSION,
 * _MAX_SIZE, _MAX_COUNT; matches found before are still reported), also reported as type 3 before type 4. Bad
 * arguments give SCANAPI_E_INVALID_PARAMETER, SCANAPI_E_CONVERSION, SCANAPI_E_NOT_ABSOLUTE or SCANAPI_E_BUSY and
 * no report. */
SCANAPI_EXPORT int32_t SCANAPI_scan(SCANAPI_HANDLE handle, const STCHAR* path);
/* SCANAPI_scan without callbacks; *detections receives the number of matches. */
SCANAPI_EXPORT int32_t SCANAPI_simple_scan(SCANAPI_HANDLE handle, const STCHAR* path, uint32_t* detections);
SCANAPI_EXPORT int32_t SCANAPI_set(SCANAPI_HANDLE handle, uint32_t option, const STCHAR* value);
/* Options and queries. *size is the buffer size in bytes; on SCANAPI_E_BUFFER_TOO_SMALL it receives the size needed. */
SCANAPI_EXPORT int32_t SCANAPI_get(SCANAPI_HANDLE handle, uint32_t id, void* buffer, uint64_t* size);
/* SCANAPI_SIGNAL_STOP or SCANAPI_SIGNAL_RESUME; other signals answer SCANAPI_E_UNSUPPORTED_FEATURE. */
SCANAPI_EXPORT int32_t SCANAPI_send_signal(SCANAPI_HANDLE handle, uint32_t signal);
/* The remaining entries exist for completeness and answer SCANAPI_E_UNSUPPORTED_FEATURE. */
SCANAPI_EXPORT int32_t SCANAPI_get_dynamic_detect(SCANAPI_HANDLE handle, void* buffer, uint64_t* size);
SCANAPI_EXPORT int32_t SCANAPI_set_fops(SCANAPI_HANDLE handle, const void* fops);
SCANAPI_EXPORT int32_t SCANAPI_get_fops(SCANAPI_HANDLE handle, void* fops);
SCANAPI_EXPORT int32_t SCANAPI_reload_engine(const AvEngineInitRecord* record);
SCANAPI_EXPORT int32_t SCANAPI_engine_versions_get(void* buffer, uint64_t* size);
SCANAPI_EXPORT int32_t SCANAPI_reload_engine_ex(const AvEngineInitRecord* record, uint32_t flags);
SCANAPI_EXPORT int32_t SCANAPI_extract_malware_names(const STCHAR* text, void* buffer, uint64_t* size);
SCANAPI_EXPORT int32_t SCANAPI_engine_modules_get(void* buffer, uint64_t* size);
/* Process-wide options: SCANAPI_GLOBAL_SCAN_SERVER; others answer SCANAPI_E_UNSUPPORTED_OPTION. */
SCANAPI_EXPORT int32_t SCANAPI_global_set(uint32_t option, const STCHAR* value);
SCANAPI_EXPORT int32_t SCANAPI_OA_initialize(const void* config);
SCANAPI_EXPORT int32_t SCANAPI_OA_uninitialize(void);
SCANAPI_EXPORT int32_t SCANAPI_OA_create_instances(const void* config, uint32_t count);
SCANAPI_EXPORT int32_t SCANAPI_OA_start_scan(const void* request);
SCANAPI_EXPORT int32_t SCANAPI_OA_stop_scan(const void* request);
/* UTF-8 (any bytes) -> newly allocated wide string in *out. */
SCANAPI_EXPORT int32_t CharToSTCHAR(STCHAR** out, const char* text);
/* Wide string -> newly allocated 8-bit text in *out (UTF-8, escaped bytes restored). */
SCANAPI_EXPORT int32_t STCHARToChar(char** out, const STCHAR* text);
/* The same into the caller's buffer of size bytes; SCANAPI_E_BUFFER_TOO_SMALL when it does not fit. */
SCANAPI_EXPORT int32_t STCHARToChar_t(char* buffer, uint64_t size, const STCHAR* text);

/* The entries in the order the application resolves them: X(name). */
#define SCANAPI_FUNCTIONS(X)                                                                                           \
    X(SCANAPI_set_log_callback)                                                                                        \
    X(SCANAPI_initialize)                                                                                              \
    X(SCANAPI_uninitialize)                                                                                            \
    X(SCANAPI_APC_initialize)                                                                                          \
    X(SCANAPI_APC_uninitialize)                                                                                        \
    X(SCANAPI_APC_get_version)                                                                                         \
    X(SCANAPI_create_instance)                                                                                         \
    X(SCANAPI_release_instance)                                                                                        \
    X(SCANAPI_get_version)                                                                                             \
    X(SCANAPI_set_user_data)                                                                                           \
    X(SCANAPI_get_user_data)                                                                                           \
    X(SCANAPI_is_running)                                                                                              \
    X(SCANAPI_is_running_ex)                                                                                           \
    X(SCANAPI_register_callback)                                                                                       \
    X(SCANAPI_unregister_callback)                                                                                     \
    X(SCANAPI_scan)                                                                                                    \
    X(SCANAPI_simple_scan)                                                                                             \
    X(SCANAPI_set)                                                                                                     \
    X(SCANAPI_get)                                                                                                     \
    X(SCANAPI_get_dynamic_detect)                                                                                      \
    X(SCANAPI_send_signal)                                                                                             \
    X(SCANAPI_set_fops)                                                                                                \
    X(SCANAPI_get_fops)                                                                                                \
    X(SCANAPI_reload_engine)                                                                                           \
    X(SCANAPI_engine_versions_get)                                                                                     \
    X(SCANAPI_reload_engine_ex)                                                                                        \
    X(SCANAPI_extract_malware_names)                                                                                   \
    X(SCANAPI_engine_modules_get)                                                                                      \
    X(SCANAPI_global_set)                                                                                              \
    X(SCANAPI_OA_initialize)                                                                                           \
    X(SCANAPI_OA_uninitialize)                                                                                         \
    X(SCANAPI_OA_create_instances)                                                                                     \
    X(SCANAPI_OA_start_scan)                                                                                           \
    X(SCANAPI_OA_stop_scan)                                                                                            \
    X(CharToSTCHAR)                                                                                                    \
    X(STCHARToChar)                                                                                                    \
    X(STCHARToChar_t)

#define SCANAPI_FUNCTION_COUNT 37

/* Layout checks */
SCANAPI_STATIC_ASSERT(sizeof(STCHAR) == 4, "STCHAR is a 4-byte wide character");
SCANAPI_STATIC_ASSERT(sizeof(void*) == 8, "the records are laid out for 64-bit targets");

SCANAPI_STATIC_ASSERT(offsetof(AvEngineInitRecord, version_major) == 0, "init record layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineInitRecord, version_minor) == 4, "init record layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineInitRecord, product) == 8, "init record layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineInitRecord, reserved) == 12, "init record layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineInitRecord, engine_dir) == 16, "init record layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineInitRecord, vdf_dir) == 24, "init record layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineInitRecord, temp_dir) == 32, "init record layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineInitRecord, key_file) == 40, "init record layout");
SCANAPI_STATIC_ASSERT(sizeof(AvEngineInitRecord) == 48, "init record layout");

SCANAPI_STATIC_ASSERT(offsetof(AvEngineInstanceRecord, version) == 0, "instance record layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineInstanceRecord, flags) == 4, "instance record layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineInstanceRecord, reserved) == 8, "instance record layout");
SCANAPI_STATIC_ASSERT(sizeof(AvEngineInstanceRecord) == 48, "instance record layout");

SCANAPI_STATIC_ASSERT(offsetof(AvEngineUserData, verbose) == 0, "user data layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineUserData, text) == 4, "user data layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineUserData, counter) == 1028, "user data layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineUserData, log_stream) == 1032, "user data layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineUserData, report_stream) == 1040, "user data layout");
SCANAPI_STATIC_ASSERT(sizeof(AvEngineUserData) == 1048, "user data layout");

SCANAPI_STATIC_ASSERT(offsetof(AvEngineReport, object_kind) == 0x00, "report layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineReport, type) == 0x04, "report layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineReport, level) == 0x08, "report layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineReport, code) == 0x0C, "report layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineReport, source) == 0x10, "report layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineReport, flags) == 0x14, "report layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineReport, name) == 0x18, "report layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineReport, category) == 0x20, "report layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineReport, message) == 0x28, "report layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineReport, object_path) == 0x30, "report layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineReport, reserved) == 0x38, "report layout");
SCANAPI_STATIC_ASSERT(sizeof(AvEngineReport) == 0x40, "report layout");

SCANAPI_STATIC_ASSERT(offsetof(AvEngineCallbackData, type) == 0x00, "callback data layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineCallbackData, reserved) == 0x04, "callback data layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineCallbackData, instance) == 0x08, "callback data layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineCallbackData, user_data) == 0x10, "callback data layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineCallbackData, report) == 0x18, "callback data layout");
SCANAPI_STATIC_ASSERT(offsetof(AvEngineCallbackData, path) == 0x20, "callback data layout");
SCANAPI_STATIC_ASSERT(sizeof(AvEngineCallbackData) == 0x28, "callback data layout");

#ifdef __cplusplus
} /* extern "C" */
#endif
