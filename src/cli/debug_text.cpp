// One-line debug rendering of records and field values.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fields.hpp"
#include "text/utf8.hpp"
#include "unicode_tables.hpp"

namespace cli {

namespace {

bool in_escaped_ranges(char32_t c) {
    // The ranges must be sorted by first and must not overlap. The search finds the first range
    // that starts after c, so the one before it is the sole candidate. With ranges 10-20 and 40-50
    // and c = 30, it stops at 40-50, steps back to 10-20 and fails on 30 <= 20. If c lies before
    // the first range there is nothing to step back to, hence the test against begin.
    const auto ranges = detail::escaped_ranges();
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                        [](char32_t value, const detail::CodePointRange& r) { return value < r.first; });
    return after != ranges.begin() && c <= std::prev(after)->last;
}

// The escape of `c`, or an empty view when `c` is written as itself. `buffer` holds a \u{...}.
std::string_view escape_of(char32_t c, std::array<char, 16>& buffer) {
    // These cases have to come before the range tests: the quote and the backslash are printable
    // ASCII and would otherwise be written as themselves.
    switch (c) {
        case U'"': return "\\\"";
        case U'\\': return "\\\\";
        case U'\t': return "\\t";
        case U'\r': return "\\r";
        case U'\n': return "\\n";
        case U'\0': return "\\0";
        default: break;
    }
    // Printable ASCII skips the table search. 0x7F is left out of the shortcut and goes to the
    // table like other control characters.
    if (c >= 0x20 && c < 0x7F) return {};
    if (!in_escaped_ranges(c)) return {};
    char* out = buffer.data();
    *out++ = '\\';
    *out++ = 'u';
    *out++ = '{';
    out = std::to_chars(out, buffer.data() + buffer.size() - 1, static_cast<std::uint32_t>(c), 16).ptr;
    *out++ = '}';
    // The view points into the caller's buffer and holds until the next call overwrites it, so
    // append_escaped copies it at once.
    return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
}

void append_text(std::string& out, std::string_view text) {
    out += '"';
    append_escaped(out, text);
    out += '"';
}

void append_value(std::string& out, const std::string& value) { append_text(out, value); }
void append_value(std::string& out, bool value) { out += value ? "true" : "false"; }
void append_value(std::string& out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and its
    // error code need not be read.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}
void append_value(std::string& out, std::uint32_t value) { append_value(out, std::uint64_t{value}); }

// The inner value goes through its own overload, so a number gives Some(30) and a text gives
// Some("a") with quotes and escapes.
template <class T>
void append_value(std::string& out, const std::optional<T>& value) {
    if (!value) {
        out += "None";
        return;
    }
    out += "Some(";
    append_value(out, *value);
    out += ')';
}

template <class Text>
void append_list(std::string& out, std::span<const Text> list) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0) out += ", ";
        append_text(out, list[i]);
    }
    out += ']';
}
void append_value(std::string& out, const std::vector<std::string>& value) {
    // The element type is spelled out because a template cannot deduce it through the conversion
    // from vector to span.
    append_list<std::string>(out, value);
}

// Declared ahead because append_record calls it for the Live record's command field, while its own
// definition calls append_record.
void append_value(std::string& out, const LiveCommands& value);

template <class R>
void append_record(std::string& out, const R& record) {
    constexpr auto info = detail::kInfo<R>;
    out += info.name;
    // A record without fields is written as its bare name, such as Whoami, with no braces.
    if constexpr (std::tuple_size_v<decltype(info.fields)> != 0) {
        out += " { ";
        bool first = true;
        std::apply(
            [&](const auto&... fields) {
                // Runs once per field in declaration order, and the shared flag puts a comma
                // before each one but the first, as in Ring { target: "a", from: None }.
                const auto one = [&](const auto& f) {
                    if (!first) out += ", ";
                    first = false;
                    out += f.id;
                    out += ": ";
                    append_value(out, record.*(f.member));
                };
                (one(fields), ...);
            },
            info.fields);
        out += " }";
    }
}

void append_value(std::string& out, const LiveCommands& value) {
    // The union adds no text of its own, so a nested group reads Live { command: ListPsyches }.
    std::visit([&](const auto& record) { append_record(out, record); }, value.value);
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
    // Runs that need no escape are copied in one piece.
    std::size_t run = 0;
    std::size_t at = 0;
    std::array<char, 16> buffer{};
    while (at < text.size()) {
        // The decoded length moves the loop on for valid and invalid input alike, so it must be at
        // least one and must not reach past the end of the text.
        const text::Decoded d = text::decode_utf8(text, at);
        const std::string_view replacement = d.valid ? escape_of(d.code_point, buffer) : text::kReplacement;
        if (!replacement.empty()) {
            // The pending run is flushed before the replacement, and the next run starts behind
            // the replaced bytes. For a"b the quote is at 1: a is copied, then the escape, and run
            // becomes 2.
            out.append(text, run, at - run);
            out += replacement;
            run = at + d.length;
        }
        at += d.length;
    }
    // Copies the tail. If the text ended in an escape, run equals the size and nothing is added.
    out.append(text, run, text.size() - run);
}

std::string debug_text(const Commands& value) {
    std::string out;
    std::visit([&](const auto& record) { append_record(out, record); }, value.value);
    return out;
}

std::string debug_text(const LiveCommands& value) {
    std::string out;
    append_value(out, value);
    return out;
}

std::string debug_text(std::string_view text) {
    std::string out;
    // Two extra bytes for the quotes, which is exact when nothing needs an escape.
    out.reserve(text.size() + 2);
    append_text(out, text);
    return out;
}

// Without this overload a std::string would convert equally well to a string_view and to an
// optional string, and the call would be ambiguous.
std::string debug_text(const std::string& text) { return debug_text(std::string_view(text)); }

// A pointer converts to bool more readily than to string_view, so without this overload a literal
// would print as true. The pointer must be non-null and the text null-terminated.
std::string debug_text(const char* text) { return debug_text(std::string_view(text)); }

std::string debug_text(const std::optional<std::string>& value) {
    std::string out;
    append_value(out, value);
    return out;
}

std::string debug_text(const std::optional<std::uint64_t>& value) {
    std::string out;
    append_value(out, value);
    return out;
}

std::string debug_text(bool value) { return value ? "true" : "false"; }

std::string debug_text(std::uint64_t value) {
    std::string out;
    append_value(out, value);
    return out;
}

std::string debug_text(std::uint32_t value) { return debug_text(std::uint64_t{value}); }

std::string debug_text(std::span<const std::string> list) {
    std::string out;
    append_list(out, list);
    return out;
}

std::string debug_text(std::span<const std::string_view> list) {
    std::string out;
    append_list(out, list);
    return out;
}

std::string_view kind_name(ParseErrorKind kind) {
    switch (kind) {
        case ParseErrorKind::UnrecognizedCommand: return "UnrecognizedCommand";
        case ParseErrorKind::UnexpectedArgument: return "UnexpectedArgument";
        case ParseErrorKind::BadValue: return "BadValue";
        case ParseErrorKind::MissingArgument: return "MissingArgument";
        case ParseErrorKind::MissingCommand: return "MissingCommand";
        case ParseErrorKind::HelpRequested: return "HelpRequested";
        case ParseErrorKind::HelpOnEmpty: return "HelpOnEmpty";
    }
    // Reached for a value outside the named kinds. As the switch has no default label, compilers
    // can warn when a new kind is not handled.
    return "Unknown";
}

std::string debug_text(const ParseError& error) {
    std::string out = "ParseError { kind: ";
    out += kind_name(error.kind);
    out += ", message: ";
    // The message is quoted and escaped like a field value, so a line break in it does not split
    // the output.
    append_text(out, error.message);
    out += " }";
    return out;
}

}  // namespace cli
