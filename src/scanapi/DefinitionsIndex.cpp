/*
 * Turns the text of a definitions index into a version and a list of database files, refusing the
 * whole index at the first thing that does not fit. read() fetches the bytes and hands them to
 * parse(), which checks the JSON tree from the top down and passes each name through
 * isValidFileName(). The index may be partly filled when an error code comes back, so its contents
 * count only after SCANAPI_OK.
 */
#include "DefinitionsIndex.h"

#include "JsonValue.h"
#include "RegularFile.h"
#include "scanapi.h"

#include <array>
#include <set>
#include <string_view>

namespace scanapi {

namespace {

// Sizes and versions are JSON integers; anything else (negative, fractional, too large) is refused.
bool readCount(const JsonValue* value, uint64_t& out)
{
    if (value == nullptr || !value->unsignedInteger)
        return false;
    out = *value->unsignedInteger;
    return true;
}

bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

bool DefinitionsIndex::isValidFileName(const std::string& name)
{
    // ^[A-Za-z0-9][A-Za-z0-9_-]{0,62}\.(hdb|hsb|ndb|ldb|cvd|cld|cdb|fp|sfp|ign2|pdb|wdb)$
    static constexpr std::array<std::string_view, 12> Extensions
        = { "hdb", "hsb", "ndb", "ldb", "cvd", "cld", "cdb", "fp", "sfp", "ign2", "pdb", "wdb" };
    // The first dot splits the name, so a stem cannot hold one: "main.cvd" gives "main" and "cvd",
    // while "a.b.hdb" gives the unknown extension "b.hdb". A leading dot, as in "../x.hdb", fails
    // at position 0, and a slash fails as a stem character.
    const size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 63)
        return false;
    const std::string_view stem(name.data(), dot);
    if (stem.front() == '_' || stem.front() == '-')
        return false;
    for (char c : stem) {
        if (!isNameCharacter(c))
            return false;
    }
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    for (std::string_view known : Extensions) {
        if (extension == known)
            return true;
    }
    return false;
}

int32_t DefinitionsIndex::read(const std::string& folder, DefinitionsIndex& index, std::string& error)
{
    std::string text;
    switch (readRegularFile(folder + "/idx", maximumSize, text)) {
    case RegularFileRead::Read:
        break;
    case RegularFileRead::NotOpened:
        error = "the definitions index is missing";
        return SCANAPI_E_VDF_NOT_FOUND;
    case RegularFileRead::Refused:
        error = "the definitions index is not a readable file of at most 4 MiB";
        return SCANAPI_E_VDF_READ;
    }
    // parse() copies what it keeps, so its view of the text may end with the move that follows.
    const int32_t code = parse(text, index, error);
    index.text = std::move(text);
    return code;
}

int32_t DefinitionsIndex::parse(std::string_view text, DefinitionsIndex& index, std::string& error)
{
    const std::optional<JsonValue> root = JsonValue::parse(text);
    // member() finds nothing in a value without members, so a root that is not an object is
    // refused by the next check too. Past that check root is known to hold a value.
    const JsonValue* format = root ? root->member("format") : nullptr;
    if (!format || format->type != JsonValue::Type::String || format->string != "harlix-definitions-index") {
        error = "the definitions index is not a definitions index";
        return SCANAPI_E_VDF_READ;
    }
    const JsonValue* files = root->member("files");
    if (!readCount(root->member("version"), index.version) || !files || files->type != JsonValue::Type::Array) {
        error = "the definitions index has no valid version or file list";
        return SCANAPI_E_VDF_READ;
    }
    index.files.clear();
    std::set<std::string> seen;
    for (const JsonValue& entry : files->items) {
        const JsonValue* name = entry.member("name");
        const JsonValue* sha256 = entry.member("sha256");
        File item;
        if (name != nullptr && name->type == JsonValue::Type::String)
            item.name = name->string;
        const bool validHash = sha256 == nullptr || sha256->type == JsonValue::Type::String;
        if (validHash && sha256 != nullptr)
            item.sha256 = sha256->string;
        // The name is checked before it is inserted, and insert() reports false for one already
        // listed. A missing name stays empty and fails as well.
        if (entry.type != JsonValue::Type::Object || !isValidFileName(item.name) || !seen.insert(item.name).second
            || !readCount(entry.member("size"), item.size) || !validHash) {
            error = "the definitions index lists an invalid file entry";
            return SCANAPI_E_VDF_READ;
        }
        index.files.push_back(std::move(item));
    }
    return SCANAPI_OK;
}

} // namespace scanapi
