#pragma once

#include <string>

namespace zozo::platform {

// Why a file operation failed, in the terms users are told.
enum class IoErrc {
    none,
    not_found,          // "No such file or directory"
    is_directory,       // "Is a directory"
    permission_denied,  // "Permission denied"
    no_space,           // "No space left on device"
    too_large,          // "File too large"
    not_regular,        // neither a plain file nor a link to one
    is_link,            // a symbolic link (or reparse point) where none may be
    has_links,          // a file that has other names (hard links) where it may have one only
    other_owner,        // a file of another user where only the user's own may be used
    other,
};

struct IoStatus {
    IoErrc errc = IoErrc::none;
    int system_code = 0;  // the system's own error number; 0 for a refusal of our own

    bool ok() const { return errc == IoErrc::none; }
    explicit operator bool() const { return ok(); }
    static IoStatus success() { return {}; }
    // The reason as a line of text: the system's own words for its error
    // number (such as "Read-only file system"), or ours for a refusal of our
    // own (such as "Is a symbolic link").
    std::string reason() const;
};

}  // namespace zozo::platform
