#include "engine/library/AvEngineFunctions.h"

#include <dlfcn.h>

void AvEngineFunctions::resolve(void* libraryHandle)
{
    // dlsym hands back an object pointer; the entries are functions of the declared types.
#define AV_ENGINE_RESOLVE(name) name = reinterpret_cast<decltype(name)>(::dlsym(libraryHandle, #name));
    SCANAPI_FUNCTIONS(AV_ENGINE_RESOLVE)
#undef AV_ENGINE_RESOLVE
}

const std::array<const char*, SCANAPI_FUNCTION_COUNT>& avEngineEntryNames()
{
#define AV_ENGINE_NAME(name) #name,
    static const std::array<const char*, SCANAPI_FUNCTION_COUNT> names { SCANAPI_FUNCTIONS(AV_ENGINE_NAME) };
#undef AV_ENGINE_NAME
    return names;
}
