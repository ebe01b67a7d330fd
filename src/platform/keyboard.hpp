#pragma once

namespace zozo::platform {

// Waits for one key press without echo and discards it. On a terminal the
// terminal is put into raw mode for the read (any key, no Enter) and its
// settings are restored afterwards. When standard input is not a terminal one
// byte is read; the end of input counts as the key, so this never hangs.
void wait_key();

}  // namespace zozo::platform
