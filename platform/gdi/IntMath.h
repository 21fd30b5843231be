// Exact integer helpers of the span rasterizers.
#pragma once

namespace platform::gdi {

// floor(a / b) for b > 0, in any signed integer type (__int128 included).
template <class I>
I FloorDiv(I a, I b) {
    I q = a / b;
    if (q * b != a && a < 0) {
        --q;
    }
    return q;
}

}  // namespace platform::gdi
