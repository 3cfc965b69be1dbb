#pragma once

#include "scanapi/scanapi.h"

#include <array>

// The engine's function table: one pointer per entry, null until resolved (and when the library lacks the name).
struct AvEngineFunctions
{
#define AV_ENGINE_MEMBER(name) decltype(&::name) name = nullptr;
    SCANAPI_FUNCTIONS(AV_ENGINE_MEMBER)
#undef AV_ENGINE_MEMBER

    // Fills every entry from an opened library handle; a missing name leaves its entry null.
    void resolve(void* libraryHandle);
};

// The entry names in lookup order.
const std::array<const char*, SCANAPI_FUNCTION_COUNT>& avEngineEntryNames();
