// Blocks of the module's linear memory for the caller's arguments and results
// (src/base/wasm/engine_loader.ts and the geometry kernel wrapper use them).

#include "wasm/wasm_export.h"

#include <cstddef>
#include <cstdlib>

extern "C" {

// Returns 0 when the memory is not available; the caller reports that.
QEL_WASM_EXPORT void* qel_alloc(std::size_t size) {
    return std::malloc(size);
}

QEL_WASM_EXPORT void qel_free(void* block) {
    std::free(block);
}

} // extern "C"
