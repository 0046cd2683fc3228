#pragma once

// The bits of one trivially copyable value read as another of the same size
// (std::bit_cast, which the WebAssembly toolchain's library lacks).

#include <cstring>
#include <type_traits>

namespace qel::scene {

template <typename To, typename From> To bits_as(const From& from) {
    static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<From> &&
                  std::is_trivially_copyable_v<To>);
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

} // namespace qel::scene
