#include "main/embedded_sources.h"

// Defined in embedded_sources.S, which includes the files with .incbin.
extern "C" const char qel_page_bridge_script_text[];
extern "C" const char qel_agent_cli_table_text[];

namespace qel::host {

std::string_view embedded_page_bridge_script() {
    return qel_page_bridge_script_text;
}

std::string_view embedded_agent_cli_table() {
    return qel_agent_cli_table_text;
}

} // namespace qel::host
