// QEL_WASM_EXPORT marks one function of the flat C ABI the UI calls over
// WebAssembly linear memory, and that mark is the interface's only declaration:
// the modules export exactly the marked functions, and generate_abi.mjs reads
// the marks to write the TypeScript loader's function table. The native tests
// compile the same files, where the mark expands to nothing.
#pragma once

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define QEL_WASM_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define QEL_WASM_EXPORT
#endif
