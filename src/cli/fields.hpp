/*
 * Ties each record type to its texts and member pointers at compile time, so that generic code can
 * fill, print and check a record without knowing it. A describe overload, chosen by a tag, returns
 * the description, and kInfo holds it as a constant. The alias and count templates walk a union's
 * variant by index and look up kInfo for each alternative. declarations_fit uses both to compare a
 * declaration table with the records. A new command therefore needs an alternative, a describe
 * overload and a table entry at the same position, with the table's count raised to match.
 */
#pragma once
// Each record's variant name, command name and fields, listed once. The conversion, the debug
// text and the checks of the declarations all walk these lists, so field order cannot drift.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "args/command.hpp"
#include "cli/records.hpp"

namespace cli::detail {

// The member pointer carries the field's type, which is how the right overload for taking or
// printing a value is found at compile time. The id is both the key looked up in the matches and
// the label in debug text, so it has to equal the declared argument id.
template <class R, class T>
struct Field {
    std::string_view id;
    T R::*member;
};

// Lets the record and value types be deduced from the member pointer, so the lists below need not
// spell them out.
template <class R, class T>
constexpr Field<R, T> field(std::string_view id, T R::*member) {
    return {id, member};
}

// Fields of different value types are different types themselves, which is why they sit in a tuple
// and are walked with std::apply or an index sequence, not with a loop.
template <class... Fs>
struct RecordInfo {
    std::string_view name;     // the variant name, as debug text shows it
    std::string_view command;  // the word that selects it
    std::tuple<Fs...> fields;  // in declaration order
};

// With no fields passed the tuple is empty, which later code reads as a command without arguments.
template <class... Fs>
constexpr RecordInfo<Fs...> record(std::string_view name, std::string_view command, Fs... fields) {
    return {name, command, std::tuple<Fs...>{fields...}};
}

using C = Commands;
using L = LiveCommands;
// An empty value that stands for a type, so an overload can be selected without constructing a
// record.
template <class R>
using Tag = std::type_identity<R>;

// Top-level commands.
constexpr auto describe(Tag<C::Setup>) {
    // The order of the field calls is the order in which values are taken, failures are reported
    // and debug text is written. Changing it also requires reordering the declared arguments.
    return record("Setup", "setup", field("id", &C::Setup::id), field("mode", &C::Setup::mode));
}
constexpr auto describe(Tag<C::Poll>) {
    // timeout and pulse_interval are both numbers, but one member is plain and the other optional.
    // Nothing here says so: the difference comes from the member types.
    return record("Poll", "poll", field("id", &C::Poll::id), field("mode", &C::Poll::mode),
                  field("setup", &C::Poll::setup), field("live", &C::Poll::live),
                  field("psyche", &C::Poll::psyche), field("timeout", &C::Poll::timeout),
                  field("session_id", &C::Poll::session_id),
                  field("pulse_interval", &C::Poll::pulse_interval));
}
constexpr auto describe(Tag<C::Send>) {
    return record("Send", "send", field("target", &C::Send::target), field("from", &C::Send::from),
                  field("reply_to", &C::Send::reply_to), field("deferred", &C::Send::deferred));
}
constexpr auto describe(Tag<C::Ring>) {
    return record("Ring", "ring", field("target", &C::Ring::target), field("from", &C::Ring::from));
}
constexpr auto describe(Tag<C::List>) { return record("List", "list", field("online", &C::List::online)); }
// A record without fields: its declaration must have no arguments and no group.
constexpr auto describe(Tag<C::Whoami>) { return record("Whoami", "whoami"); }
constexpr auto describe(Tag<C::Stop>) {
    return record("Stop", "stop", field("id", &C::Stop::id), field("all", &C::Stop::all));
}
constexpr auto describe(Tag<C::CleanupSession>) {
    return record("CleanupSession", "cleanup-session", field("session_id", &C::CleanupSession::session_id));
}
constexpr auto describe(Tag<C::GsdSetup>) { return record("GsdSetup", "gsd-setup"); }
constexpr auto describe(Tag<C::Reboot>) { return record("Reboot", "reboot", field("id", &C::Reboot::id)); }
constexpr auto describe(Tag<C::Signoff>) {
    return record("Signoff", "signoff", field("id", &C::Signoff::id),
                  field("has_psyche", &C::Signoff::has_psyche));
}
constexpr auto describe(Tag<C::Stash>) {
    return record("Stash", "stash", field("id", &C::Stash::id), field("has_psyche", &C::Stash::has_psyche));
}
constexpr auto describe(Tag<C::Reply>) {
    return record("Reply", "reply", field("sender", &C::Reply::sender), field("my_id", &C::Reply::my_id));
}
constexpr auto describe(Tag<C::SessionResume>) { return record("SessionResume", "session-resume"); }
constexpr auto describe(Tag<C::PluginSessionStart>) {
    return record("PluginSessionStart", "plugin-session-start");
}
constexpr auto describe(Tag<C::EnvSetup>) { return record("EnvSetup", "env-setup"); }
// The one field whose value is itself a union. Its id is not looked up in the matches, because the
// conversion takes the nested subcommand instead, so `command` serves as a label in debug text.
constexpr auto describe(Tag<C::Live>) { return record("Live", "live", field("command", &C::Live::command)); }
constexpr auto describe(Tag<C::HookSubagentStart>) {
    return record("HookSubagentStart", "hook-subagent-start");
}
constexpr auto describe(Tag<C::HookSubagentStop>) { return record("HookSubagentStop", "hook-subagent-stop"); }
constexpr auto describe(Tag<C::ListWorking>) {
    return record("ListWorking", "list-working", field("self_id", &C::ListWorking::self_id));
}
constexpr auto describe(Tag<C::PsycheWrapper>) {
    // The command word keeps its leading underscore while the variant name has none, so neither
    // text can be derived from the other and both are written out.
    return record("PsycheWrapper", "_psyche-wrapper", field("self_id", &C::PsycheWrapper::self_id),
                  field("period", &C::PsycheWrapper::period), field("gen", &C::PsycheWrapper::gen),
                  field("session_name", &C::PsycheWrapper::session_name));
}
constexpr auto describe(Tag<C::SpineWrapper>) {
    return record("SpineWrapper", "_spine-wrapper", field("spine_id", &C::SpineWrapper::spine_id),
                  field("touch_id", &C::SpineWrapper::touch_id));
}
// Same ids as the spine wrapper, but the member pointers belong to another record, so the list
// cannot be shared.
constexpr auto describe(Tag<C::TouchWrapper>) {
    return record("TouchWrapper", "_touch-wrapper", field("spine_id", &C::TouchWrapper::spine_id),
                  field("touch_id", &C::TouchWrapper::touch_id));
}
constexpr auto describe(Tag<C::HookCheck>) { return record("HookCheck", "hook-check"); }
constexpr auto describe(Tag<C::HookIdle>) { return record("HookIdle", "hook-idle"); }
constexpr auto describe(Tag<C::HookPrompt>) { return record("HookPrompt", "hook-prompt"); }
constexpr auto describe(Tag<C::Doctor>) { return record("Doctor", "doctor", field("fix", &C::Doctor::fix)); }
constexpr auto describe(Tag<C::EchoCommune>) {
    return record("EchoCommune", "_echo-commune", field("session_uuid", &C::EchoCommune::session_uuid),
                  field("self_id", &C::EchoCommune::self_id), field("psyche_id", &C::EchoCommune::psyche_id));
}

// The `live` group.
constexpr auto describe(Tag<L::Start>) {
    return record("Start", "start", field("id", &L::Start::id), field("period", &L::Start::period));
}
// A different type from the top-level Stop, so the two overloads coexist although their texts and
// ids are equal.
constexpr auto describe(Tag<L::Stop>) {
    return record("Stop", "stop", field("id", &L::Stop::id), field("all", &L::Stop::all));
}
constexpr auto describe(Tag<L::List>) { return record("List", "list"); }
constexpr auto describe(Tag<L::Commune>) {
    return record("Commune", "commune", field("self_id", &L::Commune::self_id));
}
constexpr auto describe(Tag<L::PulseWait>) {
    return record("PulseWait", "pulse-wait", field("seconds", &L::PulseWait::seconds));
}
constexpr auto describe(Tag<L::ListPsyches>) { return record("ListPsyches", "list-psyches"); }
constexpr auto describe(Tag<L::ContextSave>) {
    // summary is a list of words, printed in brackets and left empty when no word was given.
    return record("ContextSave", "context-save", field("self_id", &L::ContextSave::self_id),
                  field("summary", &L::ContextSave::summary));
}
constexpr auto describe(Tag<L::PsycheDownload>) {
    return record("PsycheDownload", "psyche-download", field("self_id", &L::PsycheDownload::self_id));
}
constexpr auto describe(Tag<L::ClearPsyche>) {
    return record("ClearPsyche", "clear-psyche", field("self_id", &L::ClearPsyche::self_id));
}
constexpr auto describe(Tag<L::Revive>) {
    return record("Revive", "revive", field("id", &L::Revive::id), field("period", &L::Revive::period));
}
constexpr auto describe(Tag<L::BootSpine>) { return record("BootSpine", "boot-spine", field("id", &L::BootSpine::id)); }
constexpr auto describe(Tag<L::TimedPulse>) {
    return record("TimedPulse", "timed-pulse", field("self_id", &L::TimedPulse::self_id),
                  field("time_spec", &L::TimedPulse::time_spec), field("message", &L::TimedPulse::message));
}
// Has a message field that the top-level Signoff lacks, so the two declarations must differ as
// well.
constexpr auto describe(Tag<L::Signoff>) {
    return record("Signoff", "signoff", field("id", &L::Signoff::id), field("has_psyche", &L::Signoff::has_psyche),
                  field("message", &L::Signoff::message));
}
constexpr auto describe(Tag<L::AmendSignoff>) {
    return record("AmendSignoff", "amend-signoff", field("self_id", &L::AmendSignoff::self_id),
                  field("message", &L::AmendSignoff::message));
}

// A type without a describe overload fails to compile here. The overloads must be declared above
// this line: lookup through the tag's type searches std and the record's own namespace, not this
// one, so a later overload would not be found.
template <class R>
inline constexpr auto kInfo = describe(Tag<R>{});

// Requires a union type to keep its variant in a member called value.
template <class Union>
using Variant = decltype(Union::value);

// The index is the position in the variant, which is also the position in the declaration table
// and in the name list.
template <class Union, std::size_t I>
using Alternative = std::variant_alternative_t<I, Variant<Union>>;

template <class Union>
inline constexpr std::size_t kCount = std::variant_size_v<Variant<Union>>;

// The command names in declaration order.
template <class Union>
inline constexpr auto kCommandNames = []<std::size_t... I>(std::index_sequence<I...>) {
    // Expands to one name per alternative, so for Commands index 0 is `setup`, index 1 is `poll`
    // and index 27 is `_echo-commune`.
    return std::array<std::string_view, sizeof...(I)>{kInfo<Alternative<Union, I>>.command...};
}(std::make_index_sequence<kCount<Union>>{});

// Compile-time checks that a declaration table agrees with the records: one declaration per
// alternative, in order, with the record's command name, its group and one argument per field
// of a fitting kind.
template <class T>
constexpr bool arg_fits(const args::Arg& arg) {
    using args::Action;
    using args::ValueType;
    // A required argument and one with a default both promise a value, which is what a plain field
    // needs, since the conversion reports a missing argument otherwise.
    const bool needs_value = arg.required || arg.has_default;
    const bool optional = !arg.required && !arg.has_default;
    if constexpr (std::is_same_v<T, std::string>) {
        return arg.type == ValueType::Text && arg.action == Action::Set && needs_value;
    } else if constexpr (std::is_same_v<T, bool>) {
        // Neither required nor has_default is looked at for a switch. A plain bool must be an
        // option that sets true, not a positional.
        return arg.type == ValueType::Boolean && arg.action == Action::SetTrue && !arg.is_positional;
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return arg.type == ValueType::U64 && arg.action == Action::Set && needs_value;
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        // The width has to match exactly. A U64 argument is refused for a 32-bit field, because
        // the conversion asks the matches for the field's own type.
        return arg.type == ValueType::U32 && arg.action == Action::Set && needs_value;
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        // An optional field must not have a default, since its empty state would then lose its
        // meaning.
        return arg.type == ValueType::Text && arg.action == Action::Set && optional;
    } else if constexpr (std::is_same_v<T, std::optional<std::uint64_t>>) {
        return arg.type == ValueType::U64 && arg.action == Action::Set && optional;
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        // The list must be allowed to stay away, in line with the conversion, which turns an
        // absent list into an empty vector.
        return arg.type == ValueType::Text && arg.action == Action::Append && arg.is_positional && optional;
    } else {
        // A field type without a branch above is refused, so a new kind of field needs a rule here
        // as well as overloads for taking and printing it.
        return false;
    }
}

template <class R>
constexpr bool declaration_fits(const args::Command& decl) {
    constexpr auto info = kInfo<R>;
    constexpr std::size_t field_count = std::tuple_size_v<decltype(info.fields)>;
    if (decl.name != info.command) return false;
    // The group is tied to the field count: `ring` has two fields and must carry Ring, while
    // `whoami` has none and must leave it blank.
    if (decl.group != (field_count == 0 ? std::string_view{} : info.name)) return false;
    // Live needs its own rule because it has one field but no arguments, so the size test below
    // would refuse it. Its subcommand must be required, since the record cannot be built without
    // one.
    if constexpr (std::is_same_v<R, Commands::Live>) {
        return decl.args.empty() && !decl.subcommands.empty() && decl.subcommand_required;
    } else {
        // The sizes are compared before the arguments are indexed, which keeps decl.args[I] within
        // bounds.
        if (decl.args.size() != field_count || !decl.subcommands.empty()) return false;
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return ((decl.args[I].id == std::get<I>(info.fields).id &&
                     arg_fits<std::remove_cvref_t<decltype(std::declval<R&>().*(std::get<I>(info.fields).member))>>(
                         decl.args[I])) &&
                    ...);
        }(std::make_index_sequence<field_count>{});
    }
}

template <class Union>
constexpr bool declarations_fit(std::span<const args::Command> decls) {
    // Rules out a missing or surplus entry and keeps decls[I] within bounds below.
    if (decls.size() != kCount<Union>) return false;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        // Stops at the first entry that does not fit. The result is a bare false, so the failed
        // assertion names the table but not the entry at fault.
        return (declaration_fits<Alternative<Union, I>>(decls[I]) && ...);
    }(std::make_index_sequence<kCount<Union>>{});
}

}  // namespace cli::detail
