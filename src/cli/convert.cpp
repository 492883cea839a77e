// From the parser's match result to the records: match the name in declaration order, take the
// fields in order, return the first failure.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fields.hpp"

namespace cli {

namespace {

ParseError missing_argument(std::string_view id) {
    return {ParseErrorKind::MissingArgument,
            "the following required argument was not provided: " + std::string(id)};
}

ParseError unrecognized_command(std::string_view name) {
    return {ParseErrorKind::UnrecognizedCommand, "the subcommand '" + std::string(name) + "' wasn't recognized"};
}

ParseError missing_command() {
    return {ParseErrorKind::MissingCommand, "a subcommand is required but one was not provided"};
}

// Each take_field fills one field and reports whether the conversion may go on.
template <class T>
bool take_required(args::Matches& matches, std::string_view id, T& out, std::optional<ParseError>& failure) {
    // An empty take turns into a MissingArgument that names the id, and out keeps its old value.
    // On success failure is left alone, which build_record relies on to tell a good record from a
    // bad one.
    std::optional<T> value = matches.take<T>(id);
    if (!value) {
        failure = missing_argument(id);
        return false;
    }
    out = std::move(*value);
    return true;
}

// The overload is picked by the static type of the record's member. Plain strings, booleans and
// integers must have a value in the matches, so a flag the user did not give still has to be
// stored as false, or the conversion fails.
bool take_field(args::Matches& m, std::string_view id, std::string& out, std::optional<ParseError>& failure) {
    return take_required(m, id, out, failure);
}
bool take_field(args::Matches& m, std::string_view id, bool& out, std::optional<ParseError>& failure) {
    return take_required(m, id, out, failure);
}
bool take_field(args::Matches& m, std::string_view id, std::uint64_t& out, std::optional<ParseError>& failure) {
    return take_required(m, id, out, failure);
}
bool take_field(args::Matches& m, std::string_view id, std::uint32_t& out, std::optional<ParseError>& failure) {
    return take_required(m, id, out, failure);
}
// An absent value is a valid result here and stays an empty optional, so the failure parameter
// goes unused and the conversion goes on.
template <class T>
bool take_field(args::Matches& m, std::string_view id, std::optional<T>& out, std::optional<ParseError>&) {
    out = m.take<T>(id);
    return true;
}
// An absent list and an empty one both become an empty vector, so the record cannot tell them
// apart.
bool take_field(args::Matches& m, std::string_view id, std::vector<std::string>& out, std::optional<ParseError>&) {
    out = m.take<std::vector<std::string>>(id).value_or(std::vector<std::string>{});
    return true;
}
// The one field that holds a record: the `live` group, converted from the same match result.
bool take_field(args::Matches& m, std::string_view, LiveCommands& out, std::optional<ParseError>& failure) {
    // The matches passed in are those of the `live` command itself. For `live stop` the outer
    // conversion has already taken `live`, and this call takes `stop` from what came with it.
    Result<LiveCommands> live = LiveCommands::from_matches(m);
    if (!live) {
        failure = std::move(live.error());
        return false;
    }
    out = std::move(live.value());
    return true;
}

template <class R>
Result<R> build_record(args::Matches& matches) {
    R record{};
    std::optional<ParseError> failure;
    // The fold stops at the first field that fails.
    std::apply(
        [&](const auto&... fields) {
            // The && fold runs left to right in field order. If both period and gen of
            // PsycheWrapper are missing, self_id is taken, period fails and is reported, and gen
            // is not tried. A record without fields gives an empty fold, which is true.
            static_cast<void>((take_field(matches, fields.id, record.*(fields.member), failure) && ...));
        },
        detail::kInfo<R>.fields);
    // A half-filled record is dropped here, but the values already taken from the matches are not
    // put back.
    if (failure) return std::move(*failure);
    return record;
}

// Compares `name` with the command names in declaration order and builds the first that is equal.
template <class Union, std::size_t... I>
Result<Union> build_named(std::string_view name, args::Matches& matches, std::index_sequence<I...>) {
    // Stays empty until a name matches, which keeps an unknown name apart from a known command
    // whose record failed to build.
    std::optional<Result<Union>> built;
    auto try_one = [&]<std::size_t Index>(std::integral_constant<std::size_t, Index>) {
        using R = detail::Alternative<Union, Index>;
        // Only the record's own command word is compared, so an alias such as `deliver` has to be
        // replaced by `send` before it gets here.
        if (name != detail::kInfo<R>.command) return false;
        Result<R> record = build_record<R>(matches);
        if (record) {
            built.emplace(Union{std::move(record.value())});
        } else {
            built.emplace(std::move(record.error()));
        }
        // A name that matched ends the search even when its record failed. Otherwise a missing
        // argument would be reported as an unrecognized command.
        return true;
    };
    static_cast<void>((try_one(std::integral_constant<std::size_t, I>{}) || ...));
    if (!built) return unrecognized_command(name);
    return std::move(*built);
}

template <class Union>
Result<Union> from_subcommand(args::Matches& matches) {
    // Held in a local because build_named works by reference on the matches inside it.
    auto chosen = matches.take_subcommand();
    if (!chosen) return missing_command();
    return build_named<Union>(chosen->first, chosen->second, std::make_index_sequence<detail::kCount<Union>>{});
}

}  // namespace

Result<LiveCommands> LiveCommands::from_matches(args::Matches& matches) {
    return from_subcommand<LiveCommands>(matches);
}

Result<Commands> Commands::from_matches(args::Matches& matches) { return from_subcommand<Commands>(matches); }

Result<Cli> Cli::from_matches(args::Matches& matches) {
    // This looks at the name without taking the subcommand, which must still be there for
    // Commands::from_matches. No name, or one outside the command list, gives a default Cli and
    // not an error.
    const std::optional<std::string_view> name = matches.subcommand_name();
    if (!name || !Commands::has_command(*name)) return Cli{};
    Result<Commands> command = Commands::from_matches(matches);
    if (!command) return std::move(command.error());
    return Cli{std::move(command.value())};
}

}  // namespace cli
