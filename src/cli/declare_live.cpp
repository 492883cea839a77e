// Declarations of the `live` group, one block per sub-command in declaration order.
#include "declarations.hpp"
#include "fields.hpp"

namespace cli {

namespace detail {
namespace {

using args::flag;
using args::optional_positional;
using args::positional;
using args::word_list;
using args::ValueType;

// period has no default, so the record keeps an empty optional when it is not given, and the
// choice of a value is left to later code.
constexpr args::Arg kStart[] = {positional("id"), args::option("period", ValueType::U64)};
// The same name exists in the top-level declarations. Both are in unnamed namespaces, so they are
// separate arrays and do not clash.
constexpr args::Arg kStop[] = {optional_positional("id"), flag("all")};
constexpr args::Arg kCommune[] = {optional_positional("self_id")};
constexpr args::Arg kPulseWait[] = {positional("seconds", ValueType::U64)};
// A word list fills a vector field and may be empty, so the command parses with no summary at all.
// It stands last, after the single words that are matched by place.
constexpr args::Arg kContextSave[] = {positional("self_id"), word_list("summary")};
constexpr args::Arg kPsycheDownload[] = {optional_positional("self_id")};
constexpr args::Arg kClearPsyche[] = {optional_positional("self_id")};
constexpr args::Arg kRevive[] = {positional("id"), args::option("period", ValueType::U64)};
constexpr args::Arg kBootSpine[] = {positional("id")};
// time_spec is declared as plain text, so a malformed time is not caught by its type here and has
// to be handled where it is read.
constexpr args::Arg kTimedPulse[] = {positional("self_id"), positional("time_spec"), word_list("message")};
// message is a single optional text given by option, with m as its short name. In timed-pulse and
// amend-signoff the same id is a list of words, so the field types differ too.
constexpr args::Arg kSignoff[] = {
    positional("id"), optional_positional("has_psyche"),
    args::Arg{.id = "message", .help = "Optional final commune message bundled with signoff",
              .is_positional = false, .short_name = 'm'}};
constexpr args::Arg kAmendSignoff[] = {positional("self_id"), word_list("message")};

}  // namespace

// The order must be that of the alternatives of LiveCommands. Words such as `stop`, `list` and
// `signoff` also exist at the top level, but each union is searched with its own names, so they do
// not collide.
constexpr args::Command kLiveCommands[kLiveCount] = {
    {.name = "start", .about = "Start a live agent", .group = "Start", .args = kStart},
    {.name = "stop", .about = "Stop a live agent or all live agents", .group = "Stop", .args = kStop},
    {.name = "list", .about = "List live agents"},
    {.name = "commune", .about = "Send a communal update (reads message body from stdin)", .group = "Commune",
     .args = kCommune},
    {.name = "pulse-wait", .about = "Wait for a pulse", .group = "PulseWait", .args = kPulseWait},
    {.name = "list-psyches", .about = "List psyche processes"},
    {.name = "context-save", .about = "Save context for a live agent", .group = "ContextSave",
     .args = kContextSave},
    {.name = "psyche-download", .about = "Download psyche state", .group = "PsycheDownload",
     .args = kPsycheDownload},
    {.name = "clear-psyche", .about = "Clear psyche state", .group = "ClearPsyche", .args = kClearPsyche},
    {.name = "revive", .about = "Revive a live agent", .group = "Revive", .args = kRevive},
    {.name = "boot-spine", .about = "Start the Spine supervisor", .group = "BootSpine", .args = kBootSpine},
    {.name = "timed-pulse", .about = "Schedule a timed pulse (one-shot reminder)", .group = "TimedPulse",
     .args = kTimedPulse},
    {.name = "signoff", .about = "Graceful signoff with INIT_SIGNOFF", .group = "Signoff", .args = kSignoff},
    {.name = "amend-signoff", .about = "Amend Psyche context after signoff with additional notes",
     .group = "AmendSignoff", .args = kAmendSignoff},
};

// A reordered entry, a wrong group or an argument that does not fit its field ends the build here.
static_assert(declarations_fit<LiveCommands>(kLiveCommands), "live declarations disagree with LiveCommands");

}  // namespace detail

args::Command LiveCommands::declare_commands(args::Command parent) {
    // The `live` entry of the top-level table refers to this same array, so both ways of reaching
    // the group give the same sub-commands.
    parent.subcommands = detail::kLiveCommands;
    return parent;
}

}  // namespace cli
