// GETUSER and DELUSER on memory: the module chosen by its ID and place, the
// image without it against the reference model on the layouts that matter,
// the round trips through USER adding, and the failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "fuzz/reference_model.hpp"
#include "ops/failures.hpp"
#include "ops/operations.hpp"
#include "ops/staging.hpp"
#include "support/rom_image.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Id = std::array<std::uint8_t, 4>;

// Takes usercode modules out of ROM images in memory and reads them out, and holds the results
// against an independent model, against images built by adding, and against failure texts written
// out by hand. Images come from a builder that places modules one after another, or from one that
// takes raw offsets and sizes for layouts the first cannot make. Each operation then runs in its
// own fixture, which owns the input, the options and the output. The area runs from 0x30000 to
// 0x32000, with data growing up from its header and descriptors growing down from its end.
constexpr std::uint32_t kArea = 0x30000;
constexpr std::uint32_t kSpace = 0x2000;

Bytes bytes_of(std::size_t n, unsigned seed) {
    Bytes v(n);
    // Since 11 is odd, the pattern repeats only after 256 bytes, and two seeds that differ modulo
    // 256 differ at each position. Data moved to the wrong place, or taken from another module,
    // therefore show up in a comparison.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 11 + seed);
    return v;
}

// Reads exactly four characters, so shorter IDs must be written out with their blanks, as in "LOW
// ". id_of() pads them itself.
UsercodeModulePlan plan(const char* id, std::size_t size, unsigned seed) {
    return {{static_cast<std::uint8_t>(id[0]), static_cast<std::uint8_t>(id[1]), static_cast<std::uint8_t>(id[2]),
             static_cast<std::uint8_t>(id[3])},
            bytes_of(size, seed)};
}

// The ID as -id takes it: blank filled.
Id id_of(const std::string& id) {
    // Starting from blanks makes "LOW" and "LOW " the same ID, so a case can ask for a module by
    // the short form. Characters after the fourth are ignored.
    Id bytes{' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < id.size() && i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(id[i]);
    return bytes;
}

// The image with a chain and an area holding `modules`, whose free bytes are
// 0xFF (or, `patterned`, the image's pattern bytes).
Bytes image_with(const std::vector<UsercodeModulePlan>& modules, bool patterned = false) {
    Bytes image = module_image();
    // Has to come before the area is placed, or it would wipe the header, data and descriptors
    // just written. Without the fill, a removal is tested where the free bytes hold something
    // other than 0xFF.
    if (!patterned) std::fill(image.begin() + kArea, image.begin() + kArea + kSpace, 0xFF);
    put_usercode_area(image, kArea, kSpace, modules);
    return image;
}

// One operation on memory, with the ROM's bytes counted as they are read.
struct OpRun {
    Bytes rom;
    ops::Options options;
    // Members are initialised in the order they are declared, whatever the constructor lists, so
    // `rom` must stay above this line; otherwise the source would be built from an image that does
    // not exist yet.
    MemorySource source{rom, "rom.bin"};
    ops::MemoryOutput output{"out.bin"};
    ops::MemoryStaging staging;

    explicit OpRun(Bytes image, const char* id = nullptr, std::optional<std::uint32_t> at = std::nullopt)
        : rom(std::move(image)) {
        // A null ID leaves the option at its default, which is how the case without -id is made.
        if (id) options.user.id = id_of(id);
        options.at = at;
    }
    // The request points at members of this object, so the object must outlive it. The second
    // input and the compressor are null; a test that adds a module sets the second input itself.
    ops::Request request() { return {source, nullptr, &output, &staging, nullptr, options}; }
    template <class Operation>
    ops::Report failure(Operation operation) {
        // Meant for runs that must fail. If the operation succeeds, the test is marked as failed
        // and an empty report is returned, so the caller's comparisons still run without a special
        // case.
        ops::Progress quiet;
        try {
            operation(request(), quiet);
        } catch (...) {
            return ops::report(std::current_exception());
        }
        ADD_FAILURE() << "the run succeeded";
        return {};
    }
};

// An area built descriptor by descriptor: (ID, Offset, Size) from the top
// down, each module's bytes at its Offset (the descriptors written last).
Bytes hand_built(const std::vector<std::tuple<const char*, std::uint32_t, std::uint32_t>>& modules) {
    // Does no checking and no filling: overlapping or out-of-range modules are written as given,
    // and free bytes keep the image's own pattern.
    Bytes image = module_image();
    RawAreaHeader header;
    header.space = kSpace;
    put_area_header(image, kArea, header);
    unsigned seed = 1;
    for (const auto& [id, offset, size] : modules) {
        // The seeds 31, 62, 93 and so on give each module different bytes, so data that change
        // places are noticed.
        const Bytes data = bytes_of(size, seed++ * 31);
        // Written before the descriptors so that those survive data reaching over them. For
        // example, BIG runs from 0x30110 to 0x31FE0, across its own descriptor at 0x31FC0 and the
        // end descriptor at 0x31FA0, yet the area can still be listed.
        put_bytes(image, kArea + offset, data.data(), data.size());
    }
    // The first descriptor takes the last 32 bytes of the area, at 0x31FE0, and each further one
    // stands 32 bytes lower.
    std::uint32_t e = kArea + kSpace - 32;
    for (const auto& [id, offset, size] : modules) {
        RawDescriptor d;
        d.id = id_of(id);
        d.offset = offset;
        d.size = size;
        d.et = 1;
        d.load_address = 0x7C00;
        put_descriptor(image, e, d);
        e -= 32;
    }
    // A default descriptor closes the list. It goes right below the last module's, where the loop
    // left `e`: at 0x31F80 after three modules.
    put_descriptor(image, e, RawDescriptor{});
    return image;
}

// Whole images are compared, so moved data, adjusted offsets, shifted descriptors and the bytes
// set free all have to match the model.
TEST(TakeOut, DeluserAndGetuserGiveTheModelsResultOnEveryLayout) {
    // Two modules whose data fill the area up to the end descriptor.
    const std::uint32_t full = kSpace - 16 - 3 * 32;
    struct Case {
        const char* what;
        Bytes image;
        const char* id;
        std::optional<std::uint32_t> at;
    };
    // The two full modules hold 0x2000 - 16 - 96 = 8080 bytes together, so their data end at
    // 0x31FA0, exactly where the end descriptor starts. In the layouts out of order, MID ends at
    // 0x30300 and HIGH starts at 0x30400, which leaves a gap that removal has to deal with.
    const Case cases[] = {
        {"a lone module", image_with({plan("NIC1", 0x800, 1)}), "NIC1", {}},
        {"the first of three", image_with({plan("AAAA", 0x100, 1), plan("BBBB", 0x231, 2), plan("CCCC", 0x80, 3)}),
         "AAAA", {}},
        {"the middle of three", image_with({plan("AAAA", 0x100, 1), plan("BBBB", 0x231, 2), plan("CCCC", 0x80, 3)}),
         "BBBB", {}},
        {"the last of three", image_with({plan("AAAA", 0x100, 1), plan("BBBB", 0x231, 2), plan("CCCC", 0x80, 3)}),
         "CCCC", {}},
        {"the first of two of one ID", image_with({plan("DUPL", 0x40, 1), plan("OTHR", 0x60, 2), plan("DUPL", 0x50, 3)}),
         "DUPL", 1},
        {"the second of two of one ID", image_with({plan("DUPL", 0x40, 1), plan("OTHR", 0x60, 2), plan("DUPL", 0x50, 3)}),
         "DUPL", 2},
        // Descriptors whose data do not stand in their order, with a gap.
        {"data out of order, the lowest data", hand_built({{"HIGH", 0x400, 0x100}, {"LOW ", 0x10, 0x200}, {"MID ", 0x210, 0xF0}}),
         "LOW", {}},
        {"data out of order, the highest data", hand_built({{"HIGH", 0x400, 0x100}, {"LOW ", 0x10, 0x200}, {"MID ", 0x210, 0xF0}}),
         "HIGH", {}},
        {"data out of order, in the middle", hand_built({{"HIGH", 0x400, 0x100}, {"LOW ", 0x10, 0x200}, {"MID ", 0x210, 0xF0}}),
         "MID", {}},
        {"free bytes that are not 0xFF",
         image_with({plan("AAAA", 0x100, 1), plan("BBBB", 0x231, 2), plan("CCCC", 0x80, 3)}, true), "BBBB", {}},
        {"data reaching the end descriptor, the first", image_with({plan("FULA", 500, 1), plan("FULB", full - 500, 2)}),
         "FULA", {}},
        {"data reaching the end descriptor, the last", image_with({plan("FULA", 500, 1), plan("FULB", full - 500, 2)}),
         "FULB", {}},
        {"an empty module", image_with({plan("AAAA", 0x100, 1), plan("NONE", 0, 2), plan("CCCC", 0x80, 3)}), "NONE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Id id = id_of(c.id);
        // The model takes 0 for "no place given", while the operation takes an empty optional;
        // places themselves count from 1.
        const model::AddResult expected = model::remove_module(c.image, id, c.at.value_or(0));
        // An ASSERT, because without a result from the model there is no image to compare with.
        ASSERT_EQ(expected.outcome, model::Outcome::Ok);
        const model::ModuleBytes module = model::module_bytes(c.image, id, c.at.value_or(0));
        ASSERT_EQ(module.outcome, model::Outcome::Ok);

        ops::Progress quiet;
        OpRun del(c.image, c.id, c.at);
        // Called directly, not through failure(), so a refusal here escapes as an exception and
        // fails the test.
        const ops::UsercodeRemoval removal = ops::del_user(del.request(), quiet);
        EXPECT_EQ(first_difference(del.output.bytes(), expected.image), "");
        // Nothing changed outside the ranges the record names.
        for (std::size_t i = 0; i < c.image.size(); ++i) {
            bool inside = false;
            // Half-open ranges, as in the operation's own record. This checks the record and not
            // the image: an image that matches the model can still come with ranges that leave out
            // a changed byte.
            for (const ops::ByteRange& r : removal.changed) inside = inside || (i >= r.from && i < r.to);
            if (!inside && del.output.bytes()[i] != c.image[i]) {
                ADD_FAILURE() << "byte 0x" << std::hex << i << " changed outside the ranges the record names";
                // One report is enough; a shifted area could otherwise print thousands of lines.
                break;
            }
        }
        // One list describes the area as it was read and the other what is left, so exactly one
        // entry may be missing.
        EXPECT_EQ(removal.removal.entries.size() + 1, removal.area.entries.size());

        // A new fixture on the same original image, so reading does not depend on the removal
        // before it.
        OpRun get(c.image, c.id, c.at);
        const ops::UsercodeRead read = ops::get_user(get.request(), quiet);
        EXPECT_EQ(get.output.bytes(), module.data);
        EXPECT_EQ(read.written_size, module.data.size());
    }
}

TEST(TakeOut, RemovingWhatUserAddedGivesTheImageBeforeTheAdd) {
    // The free bytes are 0xFF here. The images can only be equal again if the removal also sets
    // the freed data and descriptor bytes back to 0xFF.
    const Bytes before = image_with({plan("AAAA", 0x123, 1), plan("BBBB", 0x200, 2)});
    const Bytes added_module = bytes_of(0x345, 9), later_module = bytes_of(0x99, 4);
    const auto add = [](const Bytes& rom, const Bytes& module, const char* id) {
        OpRun run(rom, id);
        run.options.user.exec_type = 1;
        MemorySource second(module, "module.bin");
        ops::Request request = run.request();
        // The request holds a pointer, so `second` has to live until user_add() returns, which it
        // does as a local of this lambda.
        request.second = &second;
        ops::Progress quiet;
        ops::user_add(request, quiet);
        return run.output.bytes();
    };
    const auto remove = [](const Bytes& rom, const char* id) {
        OpRun run(rom, id);
        ops::Progress quiet;
        ops::del_user(run.request(), quiet);
        return run.output.bytes();
    };
    // The last module added, taken out again.
    const Bytes with = add(before, added_module, "NEW1");
    // The simple direction: nothing stands behind NEW1, so only its own data and descriptor have
    // to disappear.
    EXPECT_EQ(first_difference(remove(with, "NEW1"), before), "");
    // A module added after it stays, moved into its place: as if only that one had been added.
    const Bytes both = add(with, later_module, "LATE");
    // LATE has to move down into the place of NEW1, with its offset and its descriptor following.
    // The image it is compared with never held NEW1, so anything left over from it would show.
    EXPECT_EQ(first_difference(remove(both, "NEW1"), add(before, later_module, "LATE")), "");
}

TEST(TakeOut, FailuresNameTheModuleAndWriteNothing) {
    Bytes corrupted = image_with({plan("AAAA", 0x40, 1), plan("BBBB", 0x40, 2)});
    // Flips one bit in byte 10 of the second descriptor, at 0x31FC0. The case then asks for AAAA,
    // whose own descriptor is intact, so a single bad descriptor must stop work on the whole area.
    corrupted[kArea + kSpace - 64 + 10] ^= 1;
    Bytes past_end = image_with({plan("AAAA", 0x40, 1)});
    past_end.resize(kArea + kSpace);  // the ROM ends where the area does
    {
        RawDescriptor far;
        far.id = id_of("FAR ");
        far.offset = 0x3000;  // past the area, and past the end of the ROM
        far.size = 0x100;
        // Goes where the end descriptor stood, so the end is written again 32 bytes lower. FAR's
        // data would start at 0x33000, beyond both the area and the file, which end at 0x32000.
        put_descriptor(past_end, kArea + kSpace - 64, far);
        put_descriptor(past_end, kArea + kSpace - 96, RawDescriptor{});
    }
    // ONE covers 0x30010 to 0x30110 and TWO starts at 0x30080, so they share 0x90 bytes.
    const Bytes overlapping = hand_built({{"ONE ", 0x10, 0x100}, {"TWO ", 0x80, 0x100}});
    // Module data that reach over the descriptors.
    const Bytes over = hand_built({{"ONE ", 0x10, 0x100}, {"BIG ", 0x110, kSpace - 0x110 - 32}});
    const Bytes three = image_with({plan("DUPL", 0x40, 1), plan("DUPL", 0x40, 2), plan("DUPL", 0x40, 3)});

    struct Case {
        const char* what;
        Bytes image;
        const char* id;
        std::optional<std::uint32_t> at;
        bool get, del;  // which of the two fail so
        std::string message, detail;
        ops::ExitCode code;
    };
    // One layout can fail in two ways. For FAR, reading fails at the end of the file, while
    // removal is refused because the data lie outside 0x30010 to 0x31FA0, between the area header
    // and the end descriptor. Each way has its own row, with `get` and `del` choosing the
    // operation.
    const Case cases[] = {
        {"no -id", image_with({plan("AAAA", 0x40, 1)}), nullptr, {}, true, true, "Syntax error / Use -h for info",
         "GETUSER needs -id<ID>, the ID of the usercode module", ops::ExitCode::Usage},
        {"no usercode area", module_image(), "AAAA", {}, true, true, "BIOS ROM contains no usercode area", "",
         ops::ExitCode::RomContent},
        {"a corrupted area", corrupted, "AAAA", {}, true, true, "BIOS ROM contains corrupted usercode area", "",
         ops::ExitCode::RomContent},
        {"no module of the ID", image_with({plan("AAAA", 0x40, 1)}), "NIC1", {}, true, true,
         "BIOS ROM contains no usercode module NIC1", "", ops::ExitCode::RomContent},
        {"a short ID shown without its blanks", image_with({plan("AAAA", 0x40, 1)}), "AB", {}, true, true,
         "BIOS ROM contains no usercode module AB", "", ops::ExitCode::RomContent},
        {"two of the ID", image_with({plan("DUPL", 0x40, 1), plan("DUPL", 0x40, 2)}), "DUPL", {}, true, true,
         "BIOS ROM holds 2 usercode modules DUPL", "Their data are at 0x30010 and 0x30050, in listing order; -at1 or -at2 picks one",
         ops::ExitCode::RomContent},
        {"three of the ID", three, "DUPL", {}, true, true, "BIOS ROM holds 3 usercode modules DUPL",
         "Their data are at 0x30010, 0x30050 and 0x30090, in listing order; -at1 to -at3 picks one",
         ops::ExitCode::RomContent},
        {"a place past the last", three, "DUPL", 4, true, true, "BIOS ROM holds 3 usercode modules DUPL",
         "-at4 is past the last of them; their data are at 0x30010, 0x30050 and 0x30090", ops::ExitCode::RomContent},
        {"a place past the only one", image_with({plan("AAAA", 0x40, 1)}), "AAAA", 2, true, true,
         "BIOS ROM holds 1 usercode module AAAA", "-at2 is past the last of them; its data are at 0x30010",
         ops::ExitCode::RomContent},
        {"data past the end of the ROM", past_end, "FAR", {}, true, false, "File I/O error",
         "the data of the usercode module at 0x33000 runs past the end of the file", ops::ExitCode::FileIo},
        {"data outside the area", past_end, "FAR", {}, false, true, "BIOS ROM contains corrupted usercode area",
         "The data of module FAR at 0x33000 (256 bytes) lie outside the area's module data, 0x30010 to 0x31FA0",
         ops::ExitCode::RomContent},
        {"overlapping modules", overlapping, "TWO", {}, false, true, "BIOS ROM contains corrupted usercode area",
         "The data of module TWO at 0x30080 (256 bytes) overlap those of the module at 0x30010", ops::ExitCode::RomContent},
        {"data over the descriptors", over, "ONE", {}, false, true, "BIOS ROM contains corrupted usercode area",
         "The module data reach 0x31FE0, past the end descriptor at 0x31FA0", ops::ExitCode::RomContent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool deleting : {false, true}) {
            // A pair that is skipped makes no claim: it may succeed or fail with another text,
            // which a different row can cover.
            if (deleting ? !c.del : !c.get) continue;
            OpRun run(c.image, c.id, c.at);
            const ops::Report r = deleting ? run.failure(ops::del_user) : run.failure(ops::get_user);
            EXPECT_EQ(r.message, c.message);
            std::string detail = c.detail;
            // The usage text begins with the operation's name. Both names have seven letters, so
            // replacing the first seven characters turns the GETUSER text into the one for
            // DELUSER.
            if (deleting && c.id == nullptr) detail.replace(0, 7, "DELUSER");
            EXPECT_EQ(r.detail, detail);
            EXPECT_EQ(r.code, c.code);
            // Checked for each failure, so an operation must find its reason to refuse before it
            // puts anything into the output.
            EXPECT_TRUE(run.output.bytes().empty());
        }
    }
    // The model refuses the same layouts.
    EXPECT_EQ(model::remove_module(overlapping, id_of("TWO ")).outcome, model::Outcome::RomContent);
    // ONE itself overlaps nothing; it ends at 0x30110, where BIG starts. The refusal comes from
    // BIG reaching over the descriptors, so a removal has to check the modules that stay as well.
    EXPECT_EQ(model::remove_module(over, id_of("ONE ")).outcome, model::Outcome::RomContent);
}

}  // namespace
}  // namespace zozo::test
