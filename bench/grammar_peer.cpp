// The `zel` grammar declared in CLI11: commands, about texts, aliases, hidden commands, the
// required sub-command of `live`, arguments with help texts and defaults. Argument groups and
// value names are left out: they constrain nothing, and leaving them out only makes the peer
// cheaper. The tree is built on every call, as ours is.
#include <CLI/CLI.hpp>

#include <string>
#include <utility>
#include <vector>

#include "grammar_impls.hpp"

namespace bench {
namespace {

using cli::Cli;
using cli::Commands;
using cli::LiveCommands;
using cli::ParseError;
using cli::ParseErrorKind;

// Every record the tree can fill; options write straight into them.
struct Records {
    // Commands without arguments have no member here; `record` and `live_record` create those
    // values on the spot. Members are bound by reference in `declare`, so the object must stay in
    // place until parsing is over.
    Commands::Setup setup;
    Commands::Poll poll;
    Commands::Send send;
    Commands::Ring ring;
    Commands::List list;
    Commands::Stop stop;
    Commands::CleanupSession cleanup_session;
    Commands::Reboot reboot;
    Commands::Signoff signoff;
    Commands::Stash stash;
    Commands::Reply reply;
    Commands::ListWorking list_working;
    Commands::PsycheWrapper psyche_wrapper;
    Commands::SpineWrapper spine_wrapper;
    Commands::TouchWrapper touch_wrapper;
    Commands::Doctor doctor;
    Commands::EchoCommune echo_commune;
    LiveCommands::Start start;
    // `stop` and `signoff` exist both at the top level and under `live`, with separate record
    // types, so the live ones carry a prefix. Binding an option to the wrong one of the pair would
    // leave the returned record unfilled.
    LiveCommands::Stop live_stop;
    LiveCommands::Commune commune;
    LiveCommands::PulseWait pulse_wait;
    LiveCommands::ContextSave context_save;
    LiveCommands::PsycheDownload psyche_download;
    LiveCommands::ClearPsyche clear_psyche;
    LiveCommands::Revive revive;
    LiveCommands::BootSpine boot_spine;
    LiveCommands::TimedPulse timed_pulse;
    LiveCommands::Signoff live_signoff;
    LiveCommands::AmendSignoff amend_signoff;
};

// The callback runs only when the argument is on the line, so an absent one leaves the field empty
// instead of holding an empty string. The lambda keeps a reference to the record's field, not to a
// local, and is called later, during the parse. A name without dashes declares a positional, one
// with dashes an option.
void optional_text(CLI::App* app, const std::string& name, std::optional<std::string>& field,
                   const std::string& help = "") {
    app->add_option_function<std::string>(name, [&field](const std::string& v) { field = v; }, help);
}
// The library converts the word before the callback runs. Text that is not a valid number raises a
// parse error, so the field is not assigned.
void optional_u64(CLI::App* app, const std::string& name, std::optional<std::uint64_t>& field,
                  const std::string& help = "") {
    app->add_option_function<std::uint64_t>(name, [&field](const std::uint64_t& v) { field = v; }, help);
}

// Builds the command tree and ties each argument to a field of `r`; nothing is parsed yet. The
// apps belong to their parents, so `c` is just a cursor that moves on to the next command. The
// names given here must match the comparisons in `record` and `live_record`, which pick the result
// by name.
void declare(CLI::App& root, Records& r) {
    CLI::App* c = root.add_subcommand("setup", "Register a perch (listener inbox)");
    // Positionals are filled in the order of declaration, so the id must come before the mode. A
    // missing required argument makes the parse throw.
    c->add_option("id", r.setup.id)->required();
    // `zel setup testid` ends with the mode `listen`, the same fallback as the handwritten matcher
    // uses. If the two defaults drifted apart, the agreement check would stop the benchmark before
    // any timing.
    c->add_option("mode", r.setup.mode)->default_val("listen");

    c = root.add_subcommand("poll", "Poll for incoming messages");
    c->add_option("id", r.poll.id)->required();
    c->add_option("mode", r.poll.mode)->default_val("listen");
    c->add_flag("--setup", r.poll.setup);
    c->add_flag("--live", r.poll.live);
    c->add_flag("--psyche", r.poll.psyche);
    // The default is given as text and converted to the field's number type, as a typed value
    // would be.
    c->add_option("--timeout", r.poll.timeout, "TCP accept timeout in milliseconds (default: 500)")
        ->default_val("500");
    optional_text(c, "--session-id", r.poll.session_id,
                  "Use this session ID instead of generating one (accepts Claude Code UUID)");
    optional_u64(c, "--pulse-interval", r.poll.pulse_interval,
                 "Pulse interval in seconds. Emit PULSE_TRIGGER and exit after this many seconds with no message");

    c = root.add_subcommand("send", "Send a message to a target perch (fire-and-forget)");
    // An alias changes only what may be typed. The app's name remains `send`, so a line with
    // `deliver` reaches the `send` branch in `record` without a case of its own.
    c->alias("deliver");
    c->add_option("target", r.send.target)->required();
    optional_text(c, "from", r.send.from);
    optional_text(c, "--reply-to", r.send.reply_to, "Reply to a sender (formerly standalone reply command)");
    c->add_flag("--deferred", r.send.deferred,
                "Deferred delivery: spool only, no TCP wake. Hooks deliver on natural cadence");

    c = root.add_subcommand("ring", "Send a message and wait for reply (alias: ask)");
    c->alias("ask");
    c->add_option("target", r.ring.target)->required();
    optional_text(c, "from", r.ring.from);

    c = root.add_subcommand("list", "List active perches");
    c->add_flag("--online", r.list.online, "Show only online perches");
    // No arguments to declare, so the returned pointer is not kept.
    root.add_subcommand("whoami", "Identify which active perch belongs to this session");
    c = root.add_subcommand("stop", "Stop a perch or all perches");
    // Neither the id nor `--all` is required, and nothing makes them exclude each other, which
    // matches the handwritten matcher.
    optional_text(c, "id", r.stop.id);
    c->add_flag("--all", r.stop.all);
    c = root.add_subcommand("cleanup-session", "Clean up a session");
    optional_text(c, "session_id", r.cleanup_session.session_id);
    root.add_subcommand("gsd-setup", "Set up GSD workflow");
    c = root.add_subcommand("reboot", "Reboot an agent");
    optional_text(c, "id", r.reboot.id);
    // An empty group name hides a command from the help listing; it still parses normally.
    c = root.add_subcommand("signoff", "Deprecated: use `live signoff` instead")->group("");
    c->add_option("id", r.signoff.id)->required();
    optional_text(c, "has_psyche", r.signoff.has_psyche);
    c = root.add_subcommand("stash", "Deprecated: use signoff instead")->group("");
    c->add_option("id", r.stash.id)->required();
    optional_text(c, "has_psyche", r.stash.has_psyche);
    c = root.add_subcommand("reply", "Deprecated: use `send --reply-to` instead")->group("");
    c->add_option("sender", r.reply.sender)->required();
    optional_text(c, "my_id", r.reply.my_id);
    root.add_subcommand("session-resume", "Resume a session");
    root.add_subcommand("plugin-session-start", "Plugin SessionStart hook handler (env var injection + session-resume)");
    root.add_subcommand("env-setup", "Write ZEL/LIVE env vars to settings.json (manual fallback)");

    CLI::App* live = root.add_subcommand("live", "Live agent subcommands");
    // Exactly one sub-command must follow, so a bare `zel live` fails during the parse. `live`
    // keeps hold of the parent while `c` moves through its children.
    live->require_subcommand(1);
    c = live->add_subcommand("start", "Start a live agent");
    c->add_option("id", r.start.id)->required();
    optional_u64(c, "--period", r.start.period);
    c = live->add_subcommand("stop", "Stop a live agent or all live agents");
    // Bound to the live record, not to the top-level `stop` declared above.
    optional_text(c, "id", r.live_stop.id);
    c->add_flag("--all", r.live_stop.all);
    live->add_subcommand("list", "List live agents");
    c = live->add_subcommand("commune", "Send a communal update (reads message body from stdin)");
    optional_text(c, "self_id", r.commune.self_id);
    c = live->add_subcommand("pulse-wait", "Wait for a pulse");
    // Written straight into the record's numeric field, so `120` is converted by the library and a
    // word that is not a number fails the parse.
    c->add_option("seconds", r.pulse_wait.seconds)->required();
    live->add_subcommand("list-psyches", "List psyche processes");
    c = live->add_subcommand("context-save", "Save context for a live agent");
    c->add_option("self_id", r.context_save.self_id)->required();
    // The field is a list of strings, so this one positional gathers the words that follow the id.
    // It is not required, so an id alone gives an empty list.
    c->add_option("summary", r.context_save.summary);
    c = live->add_subcommand("psyche-download", "Download psyche state");
    optional_text(c, "self_id", r.psyche_download.self_id);
    c = live->add_subcommand("clear-psyche", "Clear psyche state");
    optional_text(c, "self_id", r.clear_psyche.self_id);
    c = live->add_subcommand("revive", "Revive a live agent");
    c->add_option("id", r.revive.id)->required();
    optional_u64(c, "--period", r.revive.period);
    c = live->add_subcommand("boot-spine", "Start the Spine supervisor");
    c->add_option("id", r.boot_spine.id)->required();
    c = live->add_subcommand("timed-pulse", "Schedule a timed pulse (one-shot reminder)");
    c->add_option("self_id", r.timed_pulse.self_id)->required();
    c->add_option("time_spec", r.timed_pulse.time_spec)->required();
    // Declared last because it takes many words: in `myid 600 check the build` the two single
    // positionals take `myid` and `600`, and the message gets the other three. The time stays
    // text, so its format is not checked here.
    c->add_option("message", r.timed_pulse.message);
    c = live->add_subcommand("signoff", "Graceful signoff with INIT_SIGNOFF");
    c->add_option("id", r.live_signoff.id)->required();
    optional_text(c, "has_psyche", r.live_signoff.has_psyche);
    // One declaration gives the option both spellings, and either one runs the same callback.
    optional_text(c, "-m,--message", r.live_signoff.message, "Optional final commune message bundled with signoff");
    c = live->add_subcommand("amend-signoff", "Amend Psyche context after signoff with additional notes");
    c->add_option("self_id", r.amend_signoff.self_id)->required();
    c->add_option("message", r.amend_signoff.message);

    root.add_subcommand("hook-subagent-start", "Hidden: SubagentStart hook handler (reads stdin JSON)")->group("");
    root.add_subcommand("hook-subagent-stop", "Hidden: SubagentStop hook handler (reads stdin JSON)")->group("");
    c = root.add_subcommand("list-working", "List active working perches");
    optional_text(c, "self_id", r.list_working.self_id);
    // Four required positionals in fixed order: `selfid 3600 7 session-name` fills the id, period,
    // generation field `gen` and name. The two numbers are converted to their fields' types during
    // the parse, so a malformed one fails before any record is built.
    c = root.add_subcommand("_psyche-wrapper", "Hidden: Psyche wrapper loop (spawned by live start)")->group("");
    c->add_option("self_id", r.psyche_wrapper.self_id)->required();
    c->add_option("period", r.psyche_wrapper.period)->required();
    c->add_option("gen", r.psyche_wrapper.gen)->required();
    c->add_option("session_name", r.psyche_wrapper.session_name)->required();
    c = root.add_subcommand("_spine-wrapper", "Hidden: Spine wrapper loop (spawned by boot-spine)")->group("");
    // This command and the next take the same two arguments but fill different records, so each
    // binds to its own.
    c->add_option("spine_id", r.spine_wrapper.spine_id)->required();
    c->add_option("touch_id", r.spine_wrapper.touch_id)->required();
    c = root.add_subcommand("_touch-wrapper", "Hidden: Touch health-check loop (spawned by Spine wrapper)")->group("");
    c->add_option("spine_id", r.touch_wrapper.spine_id)->required();
    c->add_option("touch_id", r.touch_wrapper.touch_id)->required();
    root.add_subcommand("hook-check", "Hidden: PreToolUse hook handler (reads stdin JSON)")->group("");
    root.add_subcommand("hook-idle", "Hidden: Notification|idle_prompt hook handler (reads stdin JSON)")->group("");
    root.add_subcommand("hook-prompt", "Hidden: UserPromptSubmit hook handler (reads stdin JSON)")->group("");
    c = root.add_subcommand("doctor", "Run diagnostic checks on zel/spacetime health");
    c->add_flag("--fix", r.doctor.fix, "Auto-fix issues (clean stale perches, registry entries)");
    c = root.add_subcommand("_echo-commune", "Hidden: Echo commune handler (spawned by Stop hook)")->group("");
    c->add_option("session_uuid", r.echo_commune.session_uuid)->required();
    c->add_option("self_id", r.echo_commune.self_id)->required();
    c->add_option("psyche_id", r.echo_commune.psyche_id)->required();
}

// Turns the sub-command that was matched under `live` into a result. It moves the filled record
// out of `r`, so it can serve only one result per Records object.
cli::Result<Cli> live_record(const CLI::App& live, Records& r) {
    const auto chosen = live.get_subcommands();
    // The tree demands one sub-command, so a bare `zel live` has already thrown in the parse; this
    // check keeps `front()` below from being called on an empty list.
    if (chosen.empty()) return ParseError{ParseErrorKind::MissingCommand, "missing command"};
    // A reference into the app itself, which outlives this call because the caller still holds the
    // root.
    const std::string& name = chosen.front()->get_name();
    // Takes its argument by value, so a moved record is passed along without copying its strings.
    // Each layer matches what the handwritten matcher builds, which lets the two results be
    // compared as text.
    auto wrap = [](auto value) -> cli::Result<Cli> {
        return Cli{Commands{Commands::Live{LiveCommands{std::move(value)}}}};
    };
    if (name == "start") return wrap(std::move(r.start));
    // The comparison is against the name under `live`, so `stop` here means the live record.
    if (name == "stop") return wrap(std::move(r.live_stop));
    if (name == "list") return wrap(LiveCommands::List{});
    if (name == "commune") return wrap(std::move(r.commune));
    if (name == "pulse-wait") return wrap(r.pulse_wait);
    if (name == "list-psyches") return wrap(LiveCommands::ListPsyches{});
    if (name == "context-save") return wrap(std::move(r.context_save));
    if (name == "psyche-download") return wrap(std::move(r.psyche_download));
    if (name == "clear-psyche") return wrap(std::move(r.clear_psyche));
    if (name == "revive") return wrap(std::move(r.revive));
    if (name == "boot-spine") return wrap(std::move(r.boot_spine));
    if (name == "timed-pulse") return wrap(std::move(r.timed_pulse));
    if (name == "signoff") return wrap(std::move(r.live_signoff));
    if (name == "amend-signoff") return wrap(std::move(r.amend_signoff));
    // Reached only if `declare` gains a live command that has no branch above; the two lists have
    // to be extended together.
    return ParseError{ParseErrorKind::UnrecognizedCommand, name};
}

// Maps the matched top-level command to its record. It must run after a successful parse, since
// before that no command is marked as chosen and the fields hold no words from the line.
cli::Result<Cli> record(const CLI::App& root, Records& r) {
    const auto chosen = root.get_subcommands();
    // The root does not demand a command, so `zel` alone parses without error and ends here with
    // the help text as its message.
    if (chosen.empty()) return ParseError{ParseErrorKind::HelpOnEmpty, root.help()};
    const std::string& name = chosen.front()->get_name();
    auto wrap = [](auto value) -> cli::Result<Cli> { return Cli{Commands{std::move(value)}}; };
    if (name == "setup") return wrap(std::move(r.setup));
    if (name == "poll") return wrap(std::move(r.poll));
    if (name == "send") return wrap(std::move(r.send));
    if (name == "ring") return wrap(std::move(r.ring));
    if (name == "list") return wrap(r.list);
    if (name == "whoami") return wrap(Commands::Whoami{});
    if (name == "stop") return wrap(std::move(r.stop));
    if (name == "cleanup-session") return wrap(std::move(r.cleanup_session));
    if (name == "gsd-setup") return wrap(Commands::GsdSetup{});
    if (name == "reboot") return wrap(std::move(r.reboot));
    if (name == "signoff") return wrap(std::move(r.signoff));
    if (name == "stash") return wrap(std::move(r.stash));
    if (name == "reply") return wrap(std::move(r.reply));
    if (name == "session-resume") return wrap(Commands::SessionResume{});
    if (name == "plugin-session-start") return wrap(Commands::PluginSessionStart{});
    if (name == "env-setup") return wrap(Commands::EnvSetup{});
    // The nested choice is stored on the `live` app, not on the root, so that app is handed on to
    // be asked for its own sub-command.
    if (name == "live") return live_record(*chosen.front(), r);
    if (name == "hook-subagent-start") return wrap(Commands::HookSubagentStart{});
    if (name == "hook-subagent-stop") return wrap(Commands::HookSubagentStop{});
    if (name == "list-working") return wrap(std::move(r.list_working));
    if (name == "_psyche-wrapper") return wrap(std::move(r.psyche_wrapper));
    if (name == "_spine-wrapper") return wrap(std::move(r.spine_wrapper));
    if (name == "_touch-wrapper") return wrap(std::move(r.touch_wrapper));
    if (name == "hook-check") return wrap(Commands::HookCheck{});
    if (name == "hook-idle") return wrap(Commands::HookIdle{});
    if (name == "hook-prompt") return wrap(Commands::HookPrompt{});
    if (name == "doctor") return wrap(r.doctor);
    if (name == "_echo-commune") return wrap(std::move(r.echo_commune));
    // An unknown word such as `foobar` does not get this far: the parse rejects it as an extra
    // argument. This line covers a declared command without a branch above.
    return ParseError{ParseErrorKind::UnrecognizedCommand, name};
}

}  // namespace

bool peer_available() { return true; }

// Runs the whole cycle on each call: fresh records, a new tree, the parse, then the mapping to a
// result. Nothing carries over between lines, and the cost of building the tree is part of the
// measured time and allocations.
cli::Result<Cli> parse_peer(std::span<const std::string_view> words) {
    // Declared before the root so that it is destroyed after it: the tree's options and callbacks
    // hold references into these fields.
    Records r;
    CLI::App root{"Carrier zel messaging for Claude Code", "zel"};
    declare(root, r);
    // The library reads its words last first.
    std::vector<std::string> reversed;
    // One buffer is enough for the vector; the count includes the program name, which is not
    // copied.
    reversed.reserve(words.size());
    // Counts down and stops before index 0, which drops the program name. For `zel stop myid`, i =
    // 3 adds `myid` and i = 2 adds `stop`. With one word or none the loop does not run, and the
    // parse gets an empty list.
    for (std::size_t i = words.size(); i > 1; --i) reversed.emplace_back(words[i - 1]);
    try {
        // The overload for a vector of strings expects this reversed order; passing the words
        // front to back would make it read the last one as the command.
        root.parse(std::move(reversed));
    } catch (const CLI::ParseError& error) {
        // The library's parse failures share this base class, as does a request for help, so they
        // end up as one error kind with the library's own message. The benchmark sees just a
        // failed parse.
        return ParseError{ParseErrorKind::UnexpectedArgument, error.what()};
    }
    // The root must still be alive here, because the chosen command and its name are read from the
    // tree.
    return record(root, r);
}

}  // namespace bench
