# What kind of build this is, and what it trusts and talks to.
#
# Development build (the default; scripts/build.sh, a plain "cmake -S . -B build", the test suite): accepts servers on
# this machine (the development server, local mirrors), carries the test driver and test hooks, and signs update
# packages and definitions with development keys it makes in the build folder.
#
# Release build (-DHX_DEVELOPMENT_BUILD=OFF, as scripts/package.sh makes): talks only https to servers that are not on
# this machine, and refuses to configure without the release's trust anchors and endpoints, given as cache variables
# or in a settings file preloaded with "cmake -C <file>" (a list of set(... CACHE ...) lines):
#   HX_UPDATE_PUBLIC_KEYS      Ed25519 public keys (PEM files) that update packages must be signed with
#   HX_DEFINITIONS_PUBLIC_KEY  Ed25519 public key (base64 of 32 bytes) that the definitions index must be signed with
#   HX_BACKEND_URL             https address of the backend ("Host URL")
#   HX_UPDATE_FEED_URL         https address of the latest version text ("UpdateUrlLatestVersion")
#   HX_UPDATE_PACKAGE_URL      https address of the update package ("Update Url Direct"; its signature is at ".sig")
#   HX_BUNDLED_DEFINITIONS     folder of the signed definitions set the package carries (idx, idx.sig and its files,
#                              as scripts/publish-definitions.sh publishes them with the definitions key)
# The endpoints go into the shipped ReleaseConfig.json, over CommonConfig.json's development values, once the program's
# own server rules have accepted them (cmake/ReleaseEndpoints.cmake).
#
# Demo package (-DHX_DEVELOPMENT_BUILD=OFF -DHX_DEMO_PACKAGE=ON, what scripts/package.sh makes without settings): a
# release build on the demo's endpoints (the development server on this machine) and development keys made at build
# time. Anyone on the machine who runs a server on the demo's port is its backend: it is for trying the program, and
# its build log and About panel say so.
option(HX_DEVELOPMENT_BUILD "Build for development and tests: servers on this machine accepted, test hooks built in" ON)
option(HX_DEMO_PACKAGE "Release build on the demo's endpoints on this machine and development keys" OFF)
set(HX_UPDATE_PUBLIC_KEYS "" CACHE STRING "Ed25519 public keys (PEM files) trusted for update packages")
set(HX_DEFINITIONS_PUBLIC_KEY "" CACHE STRING "Ed25519 public key (base64 of 32 bytes) trusted for definitions")
set(HX_BACKEND_URL "" CACHE STRING "https address of the backend")
set(HX_UPDATE_FEED_URL "" CACHE STRING "https address of the latest version text of the update feed")
set(HX_UPDATE_PACKAGE_URL "" CACHE STRING "https address of the update package")
set(HX_BUNDLED_DEFINITIONS "" CACHE PATH "Folder of the signed definitions set the package carries")

if(HX_DEVELOPMENT_BUILD AND HX_DEMO_PACKAGE)
    message(FATAL_ERROR "HX_DEMO_PACKAGE makes a release build: configure it with -DHX_DEVELOPMENT_BUILD=OFF")
endif()

# Servers on this machine: accepted by development builds and the demo package, refused by a release build.
# (src/platform/ServerPolicy.cpp alone is compiled with HX_LOCAL_SERVERS.)
set(HX_LOCAL_SERVERS OFF)
if(HX_DEVELOPMENT_BUILD OR HX_DEMO_PACKAGE)
    set(HX_LOCAL_SERVERS ON)
endif()
if(HX_DEVELOPMENT_BUILD)
    add_compile_definitions(HX_DEVELOPMENT_BUILD)
endif()

# The configuration values shipped over CommonConfig.json.
set(HX_RELEASE_CONFIG_JSON ${PROJECT_SOURCE_DIR}/resources/ReleaseConfig.json)

if(HX_DEMO_PACKAGE)
    message(WARNING "Demo package: the backend, update feed and definitions servers are the development server on "
        "this machine (127.0.0.1:8765), and update packages and definitions are signed with development keys made in "
        "this build folder. Any local user can act as its servers. For trying the program only; the About panel says "
        "so. A release package needs -C <release settings> (see cmake/BuildKind.cmake).")
elseif(NOT HX_DEVELOPMENT_BUILD)
    set(missing "")
    foreach(variable HX_UPDATE_PUBLIC_KEYS HX_DEFINITIONS_PUBLIC_KEY HX_BACKEND_URL HX_UPDATE_FEED_URL
            HX_UPDATE_PACKAGE_URL HX_BUNDLED_DEFINITIONS)
        if("${${variable}}" STREQUAL "")
            list(APPEND missing ${variable})
        endif()
    endforeach()
    if(missing)
        list(JOIN missing ", " missing)
        message(FATAL_ERROR "A release build needs its trust anchors, https endpoints and definitions; missing: ${missing}. Give them "
            "as -D<name>=<value> or in a settings file with -C <file> (see cmake/BuildKind.cmake), or make the demo "
            "package with -DHX_DEMO_PACKAGE=ON.")
    endif()
    foreach(key IN LISTS HX_UPDATE_PUBLIC_KEYS)
        if(NOT IS_ABSOLUTE "${key}" OR NOT EXISTS "${key}" OR IS_DIRECTORY "${key}")
            message(FATAL_ERROR "HX_UPDATE_PUBLIC_KEYS names \"${key}\", which is not a file given by its absolute path")
        endif()
        file(READ "${key}" pem)
        if(NOT pem MATCHES "-----BEGIN PUBLIC KEY-----")
            message(FATAL_ERROR "HX_UPDATE_PUBLIC_KEYS names \"${key}\", which holds no PEM public key")
        endif()
    endforeach()
    if(NOT IS_ABSOLUTE "${HX_BUNDLED_DEFINITIONS}" OR NOT EXISTS "${HX_BUNDLED_DEFINITIONS}/idx"
            OR NOT EXISTS "${HX_BUNDLED_DEFINITIONS}/idx.sig")
        message(FATAL_ERROR "HX_BUNDLED_DEFINITIONS names \"${HX_BUNDLED_DEFINITIONS}\", which is not a folder given by "
            "its absolute path that holds a signed definitions set (idx and idx.sig)")
    endif()
    if(NOT HX_DEFINITIONS_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=$")
        message(FATAL_ERROR "HX_DEFINITIONS_PUBLIC_KEY must be the base64 text of an Ed25519 public key, not "
            "\"${HX_DEFINITIONS_PUBLIC_KEY}\"")
    endif()
    string(LENGTH "${HX_DEFINITIONS_PUBLIC_KEY}" key_length)
    if(NOT key_length EQUAL 44)
        message(FATAL_ERROR "HX_DEFINITIONS_PUBLIC_KEY must be 44 characters of base64 (32 bytes)")
    endif()
    # The endpoints are checked, and written into ReleaseConfig.json, by cmake/ReleaseEndpoints.cmake once Qt is found.
endif()
