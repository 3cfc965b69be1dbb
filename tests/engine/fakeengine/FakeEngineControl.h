#pragma once

// The script and record of the fake engine library (tests only). Tests reach them with dlsym on the same library
// file the bridge opens, so both see one copy of the fake's state.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FakeEngineDetection
{
    const char* name; /* null: the report carries no name */
    const char* category;
    const char* message;
} FakeEngineDetection;

typedef struct FakeEngineScript
{
    int32_t initializeResult;
    int32_t createInstanceResult; /* answered by the create call numbered createFailsAt (1 = first) */
    uint32_t createFailsAt;
    uint32_t nullHandleAt; /* this create call answers success without a handle */
    int32_t setUserDataResult;
    int32_t registerResult; /* answered for registerFailsId */
    uint32_t registerFailsId;
    uint32_t failingOption; /* 0 = none */
    int32_t failingOptionResult;
    uint32_t failingQuery; /* 0 = none */
    int32_t failingQueryResult;
    const char* engineVersion;
    const char* definitionsVersion;
    const char* signatureCount;
    const char* unconvertible; /* CharToSTCHAR fails for exactly this text */
    int32_t scanResult;
    uint32_t scanDelayMs;
    uint32_t detectionCount;
    FakeEngineDetection detections[4];
} FakeEngineScript;

/* Restores the default script (everything succeeds) and clears the record. */
void FakeEngine_reset(void);
FakeEngineScript* FakeEngine_script(void);
/* Every engine call so far, one line each ("SCANAPI_set 1 45 0"); instances are numbered from 1 in creation order.
 * The text stays valid until the next call of this function or of FakeEngine_reset. */
const char* FakeEngine_calls(void);
/* Calls that broke the engine's rules: a null, unknown or released handle, set-up or tear-down while a scan runs,
 * two scans at once on one instance. */
uint32_t FakeEngine_violations(void);

#ifdef __cplusplus
}
#endif
