// The checks of written images left out, for the build of the tool that
// bench/rom_bench.sh measures the checks' cost against (zozo_unchecked):
// linked in place of src/ops/verify*.cpp, every check passes unlooked.

#include "ops/verify.hpp"

namespace zozo::ops {

Error verification_failure(std::string detail) { return Error(VerifyFailed{std::move(detail)}); }

void require_image_size(std::uint64_t, std::uint64_t) {}

void require_same_bytes(ImageReader&, ImageReader&, std::uint64_t, std::uint64_t, const std::string&) {}

void verify_chain(const rom::Image&, const rom::Image&, const std::optional<rom::ControlBlockAt>&, std::uint64_t,
                  std::uint64_t, const std::optional<rom::ChainEntry>&) {}

void verify_replacement(const rom::Image&, const rom::Image&, const rom::ModuleLookup&, const rom::ModuleHeader&,
                        ByteSource&) {}

void verify_usercode_added(ImageReader&, ImageReader&, const usercode::UsercodeArea&, const usercode::UsercodeEntry&,
                           ImageReader&) {}

void verify_area_kept(const OwnerMap&, ImageReader&, std::uint64_t, std::uint64_t) {}

void verify_chain_after_usercode(const rom::Image&, const rom::Image&, const usercode::UsercodeLayout&) {}

}  // namespace zozo::ops
