/*
 * Turns libclamav signature names into the category, name and message the application shows, and
 * maps alerts about exceeded limits to result codes. describe() drops the unofficial suffix and
 * then tries three forms: a heuristic name, a name led by a known category, and a foreign name.
 * Limit alerts also start with "Heuristics.", so limitCodeOf() has to be asked first, or they
 * would be described as malware.
 */
#include "ThreatName.h"

#include "scanapi.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace scanapi {

namespace {

// isCategory() compares these spellings exactly, while foreign names match in any case and get the
// spelling listed here.
constexpr std::array<std::string_view, 18> Categories
    = { "Virus", "Worm", "Spyware", "SSN", "PUA", "Packer", "Phishing", "Malware", "Joke", "Ircbot", "Keylogger",
          "Exploit", "Downloader", "Adware", "Tool", "Troyan", "Dropper", "Proxy" };

bool isCategory(std::string_view word)
{
    return std::find(Categories.begin(), Categories.end(), word) != Categories.end();
}

std::string lowered(std::string text)
{
    // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Names from other signature sets ("Win.Trojan.Agent-1"): the first category word among the name's parts.
std::string categoryOfForeignName(const std::string& name)
{
    std::string part;
    // Goes one step past the end so that the last part is checked too. "Win.Trojan.Agent-1" yields
    // "win", then "trojan", and stops there with "Troyan".
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '.' && name[i] != '-' && name[i] != '/') {
            part += name[i];
            continue;
        }
        const std::string word = lowered(part);
        part.clear();
        if (word == "trojan")
            return "Troyan";
        if (word == "ircbot")
            return "Ircbot";
        for (std::string_view category : Categories) {
            if (word == lowered(std::string(category)))
                return std::string(category);
        }
    }
    return "Virus";
}

} // namespace

ThreatName ThreatName::describe(const std::string& signatureName)
{
    std::string full = signatureName;
    // libclamav marks names from databases without its own signature.
    constexpr std::string_view Unofficial = ".UNOFFICIAL";
    // The strict size comparison keeps a name that consists of the suffix alone from becoming
    // empty.
    if (full.size() > Unofficial.size() && full.ends_with(Unofficial))
        full.resize(full.size() - Unofficial.size());

    ThreatName result;
    const size_t dot = full.find('.');
    constexpr std::string_view Heuristics = "Heuristics.";
    if (full.starts_with(Heuristics)) {
        result.category = "Malware";
        result.name = "HEUR/" + full.substr(Heuristics.size());
    } else if (dot != std::string::npos && dot + 1 < full.size() && isCategory(std::string_view(full).substr(0, dot))) {
        // "Troyan.TR/Dropper.Fixture.A" splits at the first dot only, into "Troyan" and
        // "TR/Dropper.Fixture.A". With nothing after that dot, the name is handled as a foreign
        // one and kept whole.
        result.category = full.substr(0, dot);
        result.name = full.substr(dot + 1);
    } else {
        result.category = categoryOfForeignName(full);
        result.name = full;
    }
    result.message = "Contains recognition pattern of " + result.name;
    return result;
}

int32_t limitCodeOf(const std::string& signatureName)
{
    constexpr std::string_view Prefix = "Heuristics.Limits.Exceeded.";
    if (!signatureName.starts_with(Prefix))
        return SCANAPI_OK;
    const std::string_view limit = std::string_view(signatureName).substr(Prefix.size());
    if (limit.starts_with("MaxRecursion"))
        return SCANAPI_E_MAX_RECURSION;
    if (limit.starts_with("MaxFiles"))
        return SCANAPI_E_MAX_COUNT;
    if (limit.starts_with("MaxScanTime"))
        return SCANAPI_E_TIMEOUT;
    if (limit.starts_with("MaxScanSize") || limit.starts_with("MaxFileSize"))
        return SCANAPI_E_MAX_SIZE;
    // A limit with no code of its own still marks the file as not scanned whole.
    return SCANAPI_E_INCOMPLETE;
}

} // namespace scanapi
