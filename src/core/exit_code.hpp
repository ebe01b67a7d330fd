#pragma once

namespace zozo {

// Process exit status. The value 5 is never used.
enum class ExitCode : int {
    Ok = 0,
    Usage = 1,
    FileIo = 2,
    Memory = 3,
    RomContent = 4,
    InvalidInput = 6,
    Decompression = 7,
    Verification = 8,  // a written image failed its check, or INFO found a module that fails
};

}  // namespace zozo
