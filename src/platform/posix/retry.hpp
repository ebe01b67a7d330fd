#pragma once

#include <cerrno>

namespace zozo::platform::os {

// Calls `call` again while it fails with EINTR; returns its last result.
template <class Call>
auto retry_on_interrupt(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace zozo::platform::os
