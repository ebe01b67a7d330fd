#include "ops/options.hpp"

#include "ops/errors.hpp"

namespace zozo::ops {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

enum class Kind { decimal, hex, id, place };

struct FieldForm {
    const char* name;
    Kind kind;
    std::size_t max_digits;  // hex
};

FieldForm form_of(Field field) {
    switch (field) {
    case Field::lx: return {"-lx", Kind::decimal, 0};
    case Field::ly: return {"-ly", Kind::decimal, 0};
    case Field::id: return {"-id", Kind::id, 0};
    case Field::r: return {"-r", Kind::hex, 2};
    case Field::etyp: return {"-etyp", Kind::hex, 2};
    case Field::ltim: return {"-ltim", Kind::hex, 2};
    case Field::etim: return {"-etim", Kind::hex, 2};
    case Field::la: return {"-la", Kind::hex, 8};
    case Field::ent: return {"-ent", Kind::hex, 8};
    case Field::at: return {"-at", Kind::place, 0};
    }
    return {"", Kind::id, 0};
}

// A valid hex value, built digit by digit in 32 bits.
std::uint32_t hex_value(std::string_view text) {
    std::uint32_t v = 0;
    for (char c : text) {
        const char u = ascii_upper(c);
        const std::uint32_t digit = u <= '9' ? static_cast<std::uint32_t>(u - '0') : static_cast<std::uint32_t>(u - 'A' + 10);
        v = v * 16 + digit;
    }
    return v;
}

// A valid decimal value, built in 32 bits with wrap-around; the low 16 bits are kept.
std::uint16_t decimal_value(std::string_view text) {
    std::uint32_t v = 0;
    for (char c : text) v = v * 10u + static_cast<std::uint32_t>(c - '0');
    return static_cast<std::uint16_t>(v);
}

}  // namespace

bool png_name(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view end = name.substr(name.size() - 4);
    return end[0] == '.' && ascii_upper(end[1]) == 'P' && ascii_upper(end[2]) == 'N' && ascii_upper(end[3]) == 'G';
}

const char* switch_of(Field field) { return form_of(field).name; }

bool given(const Options& options, Field field) {
    const UserOptions& user = options.user;
    switch (field) {
    case Field::lx: return options.logo.x.has_value();
    case Field::ly: return options.logo.y.has_value();
    case Field::id: return user.id.has_value();
    case Field::r: return user.revision.has_value();
    case Field::etyp: return user.exec_type.has_value();
    case Field::ltim: return user.load_time.has_value();
    case Field::etim: return user.exec_time.has_value();
    case Field::la: return user.load_address.has_value();
    case Field::ent: return user.entry_point.has_value();
    case Field::at: return options.at.has_value();
    }
    return false;
}

std::optional<Field> field_named(std::string_view letters) {
    for (const Field field : {Field::lx, Field::ly, Field::id, Field::r, Field::etyp, Field::ltim, Field::etim,
                              Field::la, Field::ent, Field::at}) {
        if (std::string_view(switch_of(field)).substr(1) == letters) return field;
    }
    return std::nullopt;
}

std::string field_fault(Field field, std::string_view text) {
    const FieldForm form = form_of(field);
    const std::string sw(form.name);
    if (form.kind == Kind::id) {
        if (text.empty() || text.size() > 4) return "an ID has 1 to 4 characters";
        return {};
    }
    if (form.kind == Kind::place) {
        if (text.empty()) return sw + " needs a value of decimal digits";
        for (char c : text)
            if (!is_decimal_digit(c)) return sw + " takes only decimal digits, no sign";
        const std::size_t first = text.find_first_not_of('0');
        if (first == std::string_view::npos) return sw + " counts from 1";
        const std::string_view digits = text.substr(first);
        if (digits.size() > 10 || (digits.size() == 10 && digits > "4294967295"))
            return sw + " takes a number from 1 to 4294967295";
        return {};
    }
    const bool hex = form.kind == Kind::hex;
    const std::string digits = std::to_string(form.max_digits);
    if (text.empty()) {
        return hex ? sw + " needs a value of 1 to " + digits + " hex digits" : sw + " needs a value of decimal digits";
    }
    for (char c : text) {
        if (hex && !is_hex_digit(c)) return sw + " takes only hex digits (0-9, A-F), 1 to " + digits + " of them";
        if (!hex && !is_decimal_digit(c)) return sw + " takes only decimal digits, no sign";
    }
    if (hex && text.size() > form.max_digits) return sw + " takes at most " + digits + " hex digits";
    return {};
}

void set_field(Options& options, Field field, std::string_view text) {
    LogoOptions& logo = options.logo;
    UserOptions& user = options.user;
    const auto byte = [&] { return static_cast<std::uint8_t>(hex_value(text)); };
    switch (field) {
    case Field::lx: logo.x = decimal_value(text); break;
    case Field::ly: logo.y = decimal_value(text); break;
    case Field::id: {
        std::array<std::uint8_t, 4> id{' ', ' ', ' ', ' '};
        for (std::size_t i = 0; i < text.size() && i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(text[i]);
        user.id = id;
        break;
    }
    case Field::r: user.revision = byte(); break;
    case Field::etyp: user.exec_type = byte(); break;
    case Field::ltim: user.load_time = byte(); break;
    case Field::etim: user.exec_time = byte(); break;
    case Field::la: user.load_address = hex_value(text); break;
    case Field::ent: user.entry_point = hex_value(text); break;
    case Field::at: {
        std::uint64_t place = 0;
        for (char c : text) place = place * 10 + static_cast<std::uint64_t>(c - '0');
        options.at = static_cast<std::uint32_t>(place);
        break;
    }
    }
}

void take_field(Options& options, Field field, std::string_view text) {
    if (text.empty()) return;
    const std::string fault = field_fault(field, text);
    if (!fault.empty()) throw Error(OptionRejected{switch_of(field) + std::string(text) + ": " + fault});
    set_field(options, field, text);
}

usercode::UsercodeOptions descriptor_values(const UserOptions& options) {
    usercode::UsercodeOptions values;
    values.usercode_id = options.id.value_or(values.usercode_id);
    values.revision = options.revision.value_or(values.revision);
    values.exec_type = options.exec_type.value_or(values.exec_type);
    values.load_time = options.load_time.value_or(values.load_time);
    values.exec_time = options.exec_time.value_or(values.exec_time);
    values.load_address = options.load_address.value_or(values.load_address);
    values.entry_point = options.entry_point.value_or(values.entry_point);
    return values;
}

}  // namespace zozo::ops
