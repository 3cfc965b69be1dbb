# A release build's endpoints (see BuildKind.cmake): each must be an https address that the built program's own server
# rules accept, checked by those rules themselves (tools/serverrules over src/platform/ServerPolicy.cpp, built here
# with the release rules), so configure and the program never disagree on an address in any of its spellings. The
# accepted endpoints go into the shipped ReleaseConfig.json. Needs Qt found first.
if(HX_DEVELOPMENT_BUILD OR HX_DEMO_PACKAGE)
    return()
endif()

set(hx_rules_dir ${PROJECT_BINARY_DIR}/serverrules)
try_compile(hx_rules_built ${hx_rules_dir}/build
    SOURCES ${PROJECT_SOURCE_DIR}/tools/serverrules/main.cpp ${PROJECT_SOURCE_DIR}/src/platform/ServerPolicy.cpp
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${PROJECT_SOURCE_DIR}/src" -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    LINK_LIBRARIES Qt6::Core Qt6::Network
    CXX_STANDARD 20
    CXX_STANDARD_REQUIRED ON
    OUTPUT_VARIABLE hx_rules_log
    COPY_FILE ${hx_rules_dir}/serverrules)
if(NOT hx_rules_built)
    message(FATAL_ERROR "Cannot build the server rules that check the release's endpoints:\n${hx_rules_log}")
endif()

foreach(variable HX_BACKEND_URL HX_UPDATE_FEED_URL HX_UPDATE_PACKAGE_URL)
    set(url "${${variable}}")
    # The shape alone is checked here: the address goes into a JSON text as it stands.
    if(NOT url MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~%/+-]*)?$")
        message(FATAL_ERROR "${variable} must be an https address with a host name, a port and path at most, "
            "not \"${url}\"")
    endif()
    execute_process(COMMAND ${hx_rules_dir}/serverrules ${url}
        RESULT_VARIABLE refused OUTPUT_VARIABLE verdict ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT refused EQUAL 0)
        if(NOT verdict MATCHES "^(.*): (.*)$")
            message(FATAL_ERROR "The server rules could not judge ${variable} (${refused}): ${verdict}${errors}")
        endif()
        message(FATAL_ERROR "${variable} names \"${CMAKE_MATCH_1}\", ${CMAKE_MATCH_2}: a release build talks only to "
            "real servers elsewhere")
    endif()
endforeach()

set(HX_RELEASE_CONFIG_JSON ${PROJECT_BINARY_DIR}/resources/ReleaseConfig.json)
file(WRITE ${HX_RELEASE_CONFIG_JSON} "{\n"
    "    \"Host URL\": \"${HX_BACKEND_URL}\",\n"
    "    \"UpdateUrlLatestVersion\": \"${HX_UPDATE_FEED_URL}\",\n"
    "    \"Update Url Direct\": \"${HX_UPDATE_PACKAGE_URL}\"\n"
    "}\n")
message(STATUS "Release build: backend ${HX_BACKEND_URL}, update feed ${HX_UPDATE_FEED_URL}")
