#pragma once
// The WebSocket client's address record: scheme://host:port/resource?query split into its
// parts and rebuilt from them. It validates nothing; the connection decides what odd parts mean.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ModWebSocket {

class URLComponents {
public:
    using ParameterMap = std::map<std::string, std::string>;

    URLComponents() = default;
    explicit URLComponents(std::string_view url);

    std::string Protocol = "http";
    std::string Host;
    std::int64_t Port = -1;  // -1 when the address names none; 0 and below count as none
    std::string Resource;    // without its leading "/" and without the query

    // Created empty on the first read.
    ParameterMap& Parameters();
    void SetParameters(std::optional<ParameterMap> parameters) {
        parameters_ = std::move(parameters);
    }
    std::string ParametersToString();
    std::string ToString();

    // How many bytes of the text the parse placed; what follows (from a blank or a "*" in the
    // resource on, or a lone "?") was ignored.
    std::size_t PlacedLength() const { return placedLength_; }

    static std::string PercentEncode(std::string_view text);
    static std::string PercentDecode(std::string_view text);

private:
    std::optional<ParameterMap> parameters_;
    std::size_t placedLength_ = 0;
};

}  // namespace ModWebSocket
