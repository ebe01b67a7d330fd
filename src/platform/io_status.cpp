#include "platform/io_status.hpp"

#include "platform/os.hpp"

namespace zozo::platform {

std::string IoStatus::reason() const {
    // What a check of ours found, whatever error number came with it.
    switch (errc) {
    case IoErrc::none: return "Success";
    case IoErrc::is_directory: return "Is a directory";
    case IoErrc::not_regular: return "Not a regular file";
    case IoErrc::is_link: return "Is a symbolic link";
    case IoErrc::has_links: return "Has other names (hard links)";
    case IoErrc::other_owner: return "Belongs to another user";
    default: break;
    }
    // Otherwise the system's own words for its error number.
    if (system_code != 0) return os::describe(system_code);
    switch (errc) {
    case IoErrc::not_found: return "No such file or directory";
    case IoErrc::permission_denied: return "Permission denied";
    case IoErrc::no_space: return "No space left on device";
    case IoErrc::too_large: return "File too large";
    default: return "Unknown error";
    }
}

}  // namespace zozo::platform
