// Declarations of the root and the 28 top-level commands, one block per command in declaration
// order (which is also the help order).
#include "declarations.hpp"
#include "fields.hpp"

namespace cli {

namespace detail {
namespace {

using args::flag;
using args::optional_positional;
using args::positional;
using args::positional_with_default;
using args::ValueType;

// In these arrays the order and the ids must follow the field list of the matching describe
// function, since the check below the table compares them position by position. An argument with a
// default, such as mode, fills a plain string field: the value is there even if the user gave
// none.
constexpr args::Arg kSetup[] = {positional("id"), positional_with_default("mode", "listen")};
// Eight arguments for the eight fields of Poll. timeout has a default and so fills a plain
// integer, while session_id and pulse_interval have none and stay optional, which lets later code
// tell an absent interval from a number. The default is written as text, and the compile-time
// check reads has_default but not the text, so keep it a valid unsigned number.
constexpr args::Arg kPoll[] = {
    positional("id"),
    positional_with_default("mode", "listen"),
    flag("setup"),
    flag("live"),
    flag("psyche"),
    args::Arg{.id = "timeout", .help = "TCP accept timeout in milliseconds (default: 500)",
              .default_value = "500", .has_default = true, .is_positional = false, .type = ValueType::U64},
    args::option("session_id", ValueType::Text,
                 "Use this session ID instead of generating one (accepts Claude Code UUID)"),
    args::option("pulse_interval", ValueType::U64,
                 "Pulse interval in seconds. Emit PULSE_TRIGGER and exit after this many seconds with no message"),
};
// The two positionals are told apart by place: the first word is the target and a second one, if
// given, is the sender. reply_to takes a value, while deferred is a plain switch.
constexpr args::Arg kSend[] = {
    positional("target"),
    optional_positional("from"),
    args::option("reply_to", ValueType::Text, "Reply to a sender (formerly standalone reply command)"),
    flag("deferred", "Deferred delivery: spool only, no TCP wake. Hooks deliver on natural cadence"),
};
constexpr args::Arg kRing[] = {positional("target"), optional_positional("from")};
constexpr args::Arg kList[] = {flag("online", "Show only online perches")};
// Neither argument is required and nothing here excludes the pair, so the record can arrive with
// an id, with the all flag, with both or with neither. Code that handles it has to cover the four
// cases.
constexpr args::Arg kStop[] = {optional_positional("id"), flag("all")};
constexpr args::Arg kCleanupSession[] = {optional_positional("session_id")};
constexpr args::Arg kReboot[] = {optional_positional("id")};
// has_psyche is an optional word and not a switch, so its field is an optional string whose text
// is passed on unread.
constexpr args::Arg kSignoff[] = {positional("id"), optional_positional("has_psyche")};
constexpr args::Arg kStash[] = {positional("id"), optional_positional("has_psyche")};
constexpr args::Arg kReply[] = {positional("sender"), optional_positional("my_id")};
constexpr args::Arg kListWorking[] = {optional_positional("self_id")};
// The number types must equal the field types exactly: period is 64 bits wide and gen is 32. The
// four words are required and matched by place, so whoever spawns this command has to pass them in
// this order.
constexpr args::Arg kPsycheWrapper[] = {positional("self_id"), positional("period", ValueType::U64),
                                        positional("gen", ValueType::U32), positional("session_name")};
// The same two arguments as the touch wrapper, but kept as a separate array because each command
// is checked against its own record.
constexpr args::Arg kSpineWrapper[] = {positional("spine_id"), positional("touch_id")};
constexpr args::Arg kTouchWrapper[] = {positional("spine_id"), positional("touch_id")};
constexpr args::Arg kDoctor[] = {flag("fix", "Auto-fix issues (clean stale perches, registry entries)")};
constexpr args::Arg kEchoCommune[] = {positional("session_uuid"), positional("self_id"), positional("psyche_id")};

}  // namespace

// Entry i has to describe alternative i of Commands. The group is the record's variant name when
// the record has fields and is left out when it has none, as for `whoami`. An array longer than
// kTopLevelCount does not compile. The extern declaration in the included header gives this
// constant external linkage; without it the array would be local to this source file. The `live`
// entry refers to a table defined in another source file, of which this one needs just the address
// and the size.
constexpr args::Command kTopLevelCommands[kTopLevelCount] = {
    {.name = "setup", .about = "Register a perch (listener inbox)", .group = "Setup", .args = kSetup},
    {.name = "poll", .about = "Poll for incoming messages", .group = "Poll", .args = kPoll},
    {.name = "send", .about = "Send a message to a target perch (fire-and-forget)", .group = "Send",
     .hidden_alias = "deliver", .args = kSend},
    {.name = "ring", .about = "Send a message and wait for reply (alias: ask)", .group = "Ring",
     .hidden_alias = "ask", .args = kRing},
    {.name = "list", .about = "List active perches", .group = "List", .args = kList},
    {.name = "whoami", .about = "Identify which active perch belongs to this session"},
    {.name = "stop", .about = "Stop a perch or all perches", .group = "Stop", .args = kStop},
    {.name = "cleanup-session", .about = "Clean up a session", .group = "CleanupSession", .args = kCleanupSession},
    {.name = "gsd-setup", .about = "Set up GSD workflow"},
    {.name = "reboot", .about = "Reboot an agent", .group = "Reboot", .args = kReboot},
    {.name = "signoff", .about = "Deprecated: use `live signoff` instead", .group = "Signoff", .args = kSignoff,
     .hidden = true},
    {.name = "stash", .about = "Deprecated: use signoff instead", .group = "Stash", .args = kStash, .hidden = true},
    {.name = "reply", .about = "Deprecated: use `send --reply-to` instead", .group = "Reply", .args = kReply,
     .hidden = true},
    {.name = "session-resume", .about = "Resume a session"},
    {.name = "plugin-session-start", .about = "Plugin SessionStart hook handler (env var injection + session-resume)"},
    {.name = "env-setup", .about = "Write ZEL/LIVE env vars to settings.json (manual fallback)"},
    {.name = "live", .about = "Live agent subcommands", .group = "Live", .subcommands = kLiveCommands,
     .subcommand_required = true, .help_when_empty = true},
    {.name = "hook-subagent-start", .about = "Hidden: SubagentStart hook handler (reads stdin JSON)", .hidden = true},
    {.name = "hook-subagent-stop", .about = "Hidden: SubagentStop hook handler (reads stdin JSON)", .hidden = true},
    {.name = "list-working", .about = "List active working perches", .group = "ListWorking", .args = kListWorking},
    {.name = "_psyche-wrapper", .about = "Hidden: Psyche wrapper loop (spawned by live start)",
     .group = "PsycheWrapper", .args = kPsycheWrapper, .hidden = true},
    {.name = "_spine-wrapper", .about = "Hidden: Spine wrapper loop (spawned by boot-spine)", .group = "SpineWrapper",
     .args = kSpineWrapper, .hidden = true},
    {.name = "_touch-wrapper", .about = "Hidden: Touch health-check loop (spawned by Spine wrapper)",
     .group = "TouchWrapper", .args = kTouchWrapper, .hidden = true},
    {.name = "hook-check", .about = "Hidden: PreToolUse hook handler (reads stdin JSON)", .hidden = true},
    {.name = "hook-idle", .about = "Hidden: Notification|idle_prompt hook handler (reads stdin JSON)", .hidden = true},
    {.name = "hook-prompt", .about = "Hidden: UserPromptSubmit hook handler (reads stdin JSON)", .hidden = true},
    {.name = "doctor", .about = "Run diagnostic checks on zel/spacetime health", .group = "Doctor", .args = kDoctor},
    {.name = "_echo-commune", .about = "Hidden: Echo commune handler (spawned by Stop hook)", .group = "EchoCommune",
     .args = kEchoCommune, .hidden = true},
};

// Swapping id and mode in kSetup, or giving gen the type U64, stops the build here. Names, groups,
// argument ids, types and the need for a value are compared. Help texts, aliases, the hidden mark
// and default texts are not, so a mistake in those gets through.
static_assert(declarations_fit<Commands>(kTopLevelCommands), "top-level declarations disagree with Commands");

}  // namespace detail

// Works on its own copy of the parent and replaces the subcommands, leaving the other settings as
// they came. The table is static, so the returned command may outlive the call.
args::Command Commands::declare_commands(args::Command parent) {
    parent.subcommands = detail::kTopLevelCommands;
    return parent;
}

bool Commands::has_command(std::string_view name) {
    // The names come from the records, not from the table above, so hidden commands are found
    // while the aliases `deliver` and `ask` are not. Cli::from_matches turns a false result into a
    // Cli without a command, not into an error.
    for (std::string_view known : detail::kCommandNames<Commands>) {
        if (known == name) return true;
    }
    return false;
}

args::Command Cli::build_command() {
    // Building costs nothing: the tree is static text and static arrays, so every parse builds
    // its own.
    const args::Command root{
        .name = "zel", .about = "Carrier zel messaging for Claude Code", .group = "Cli", .help_when_empty = true};
    // The root does not set subcommand_required, unlike the `live` entry, which agrees with
    // Cli::from_matches accepting a result that names no command.
    return Commands::declare_commands(root);
}

}  // namespace cli
