#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scanapi {

// A parsed JSON document, enough for the definitions index. The engine library stays free of Qt so that the
// application and the benchmark pay for nothing but libclamav when they load it.
struct JsonValue
{
    enum class Type
    {
        Null,
        Boolean,
        Number,
        String,
        Array,
        Object
    };

    Type type = Type::Null;
    bool boolean = false;
    // Set for numbers written as plain non-negative integers that fit 64 bits.
    std::optional<uint64_t> unsignedInteger;
    std::string string;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The member named key of an object, or null.
    const JsonValue* member(std::string_view key) const;

    // Strict RFC 8259 JSON with nothing before or after the value (no byte-order mark); an object that names a key
    // twice is refused.
    static std::optional<JsonValue> parse(std::string_view text);
};

} // namespace scanapi
