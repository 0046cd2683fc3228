#include "main/page_bridge_script.h"

#include "main/embedded_sources.h"

#include <nlohmann/json.hpp>

namespace qel::host {

std::string page_bridge_script(const PageBridgeConfig& config) {
    const nlohmann::json values = {
        {"handler", kBridgeHandlerName},
        {"token", config.token},
        {"fileUrl", config.file_url},
        {"companionSecret", config.companions.secret},
        {"localEngineEndpoint", config.companions.local_engine_endpoint},
        {"cliBridgeUrl", config.companions.cli_bridge_url},
        {"tokenHeader", kTokenHeader},
        {"pathHeader", kFilePathHeader},
    };
    std::string_view source = embedded_page_bridge_script();
    source = source.substr(0, source.find_last_not_of(" \t\r\n") + 1);
    // JSON text is a JavaScript expression; with every non-ASCII character
    // escaped, no value can end the call or the script early. Bytes that are
    // not UTF-8 are replaced rather than thrown over.
    return std::string(source) + "(" + values.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
           ");\n";
}

} // namespace qel::host
