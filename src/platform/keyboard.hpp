#pragma once

namespace zozo::platform {

// Waits for one key press without echo and discards it. On a terminal the
// terminal is put into raw mode for the read (any key, no Enter) and its
// settings are restored afterwards. When standard input is not a terminal one
// byte is read; the end of input counts as the key, so this never hangs.
// On a terminal the whole key is read: all bytes of an escape sequence (an
// arrow or function key) or of a UTF-8 character, so none reaches the shell.
void wait_key();

// Whether standard input is a terminal.
bool stdin_is_terminal();

}  // namespace zozo::platform
