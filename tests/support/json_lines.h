// A small reader of the JSON Lines that -j writes: objects of strings,
// whole numbers, booleans, nulls and objects, on one line each. Strict: anything
// else, and any string that is not valid UTF-8, is refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velt_test {

struct JsonValue {
    enum class Kind { String, Number, Bool, Null, Object } kind = Kind::String;
    std::string text;          // String
    std::uint64_t number = 0;  // Number
    bool flag = false;         // Bool
    std::map<std::string, JsonValue> object;
    std::vector<std::string> keys;  // Object: the keys in the order written
};

// One line (without its "\n") as an object, or nothing if it is not one.
std::optional<JsonValue> ParseJsonLine(const std::string& line);

// Every line of `text` (each ended by "\n"); nothing if any is not an object.
std::optional<std::vector<JsonValue>> ParseJsonLines(const std::string& text);

}  // namespace velt_test
