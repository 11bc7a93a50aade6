#pragma once
// JSON whose key order is kept. Text from outside may hold invalid UTF-8: dumping replaces it
// with U+FFFD instead of throwing.
#include <nlohmann/json.hpp>
#include <string>

namespace platform {

using Json = nlohmann::ordered_json;

inline std::string DumpCompact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

inline std::string DumpPretty(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace platform
