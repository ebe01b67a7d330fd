#include "platform/output_file.hpp"

#include <utility>

#include "platform/os.hpp"

namespace zozo::platform {

OutputFile::~OutputFile() { discard(); }

IoStatus OutputFile::create(const std::string& target, std::string name) {
    discard();
    target_ = target;
    File file;
    std::string temp;
    const IoStatus status = file.create_temp_beside(target, temp);
    if (!status) return status;
    temp_path_ = temp;
    stream_.adopt(std::move(file), temp_path_, std::move(name));
    return status;
}

bool OutputFile::commit() {
    if (!stream_.is_open()) return false;
    bool ok = stream_.sync();
    ok = stream_.close() && ok;
    if (ok && !os::replace(temp_path_, target_)) ok = false;
    if (!ok) os::remove(temp_path_);
    temp_path_.clear();
    return ok;
}

void OutputFile::discard() {
    if (stream_.is_open()) stream_.close();
    if (!temp_path_.empty()) {
        os::remove(temp_path_);
        temp_path_.clear();
    }
}

}  // namespace zozo::platform
