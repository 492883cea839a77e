#pragma once
// The `zel` command records and the parse entry. Including this header is all another program
// needs to parse a `zel` command line and render the result.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "args/command.hpp"
#include "args/matches.hpp"
#include "args/result.hpp"

namespace cli {

enum class ParseErrorKind : std::uint8_t {
    UnrecognizedCommand,
    UnexpectedArgument,
    BadValue,
    MissingArgument,
    MissingCommand,
    HelpRequested,
    HelpOnEmpty,
};

struct ParseError {
    ParseErrorKind kind;
    std::string message;
};

template <class T>
using Result = args::Result<T, ParseError>;

// The 14 commands of the `live` group; alternatives in declaration order.
struct LiveCommands {
    struct Start { std::string id; std::optional<std::uint64_t> period; };
    struct Stop { std::optional<std::string> id; bool all = false; };
    struct List {};
    struct Commune { std::optional<std::string> self_id; };
    struct PulseWait { std::uint64_t seconds = 0; };
    struct ListPsyches {};
    struct ContextSave { std::string self_id; std::vector<std::string> summary; };
    struct PsycheDownload { std::optional<std::string> self_id; };
    struct ClearPsyche { std::optional<std::string> self_id; };
    struct Revive { std::string id; std::optional<std::uint64_t> period; };
    struct BootSpine { std::string id; };
    struct TimedPulse { std::string self_id; std::string time_spec; std::vector<std::string> message; };
    struct Signoff { std::string id; std::optional<std::string> has_psyche; std::optional<std::string> message; };
    struct AmendSignoff { std::string self_id; std::vector<std::string> message; };

    std::variant<Start, Stop, List, Commune, PulseWait, ListPsyches, ContextSave, PsycheDownload,
                 ClearPsyche, Revive, BootSpine, TimedPulse, Signoff, AmendSignoff>
        value;

    // Appends the 14 sub-command declarations to `parent` (the `live` declaration).
    static args::Command declare_commands(args::Command parent);
    // Builds the record from the match result of `live`, taking its sub-command out of it.
    static Result<LiveCommands> from_matches(args::Matches& matches);
};

// The 28 top-level commands; alternatives in declaration order, which is also the help order.
struct Commands {
    struct Setup { std::string id; std::string mode; };
    struct Poll {
        std::string id;
        std::string mode;
        bool setup = false;
        bool live = false;
        bool psyche = false;
        std::uint64_t timeout = 0;
        std::optional<std::string> session_id;
        std::optional<std::uint64_t> pulse_interval;
    };
    struct Send { std::string target; std::optional<std::string> from; std::optional<std::string> reply_to; bool deferred = false; };
    struct Ring { std::string target; std::optional<std::string> from; };
    struct List { bool online = false; };
    struct Whoami {};
    struct Stop { std::optional<std::string> id; bool all = false; };
    struct CleanupSession { std::optional<std::string> session_id; };
    struct GsdSetup {};
    struct Reboot { std::optional<std::string> id; };
    struct Signoff { std::string id; std::optional<std::string> has_psyche; };
    struct Stash { std::string id; std::optional<std::string> has_psyche; };
    struct Reply { std::string sender; std::optional<std::string> my_id; };
    struct SessionResume {};
    struct PluginSessionStart {};
    struct EnvSetup {};
    struct Live { LiveCommands command; };
    struct HookSubagentStart {};
    struct HookSubagentStop {};
    struct ListWorking { std::optional<std::string> self_id; };
    struct PsycheWrapper { std::string self_id; std::uint64_t period = 0; std::uint32_t gen = 0; std::string session_name; };
    struct SpineWrapper { std::string spine_id; std::string touch_id; };
    struct TouchWrapper { std::string spine_id; std::string touch_id; };
    struct HookCheck {};
    struct HookIdle {};
    struct HookPrompt {};
    struct Doctor { bool fix = false; };
    struct EchoCommune { std::string session_uuid; std::string self_id; std::string psyche_id; };

    std::variant<Setup, Poll, Send, Ring, List, Whoami, Stop, CleanupSession, GsdSetup, Reboot,
                 Signoff, Stash, Reply, SessionResume, PluginSessionStart, EnvSetup, Live,
                 HookSubagentStart, HookSubagentStop, ListWorking, PsycheWrapper, SpineWrapper,
                 TouchWrapper, HookCheck, HookIdle, HookPrompt, Doctor, EchoCommune>
        value;

    // Appends the 28 top-level command declarations to `parent`, in declaration order.
    static args::Command declare_commands(args::Command parent);
    // True for the 28 command names exactly (not aliases, not `help`).
    static bool has_command(std::string_view name);
    // Builds the record from the root's match result, taking its sub-command out of it.
    static Result<Commands> from_matches(args::Matches& matches);
};

struct Cli {
    std::optional<Commands> command;

    // Parses a full command line; words[0] is the program name. Builds its own tree on every
    // call and shares nothing, so any number of threads may call it at once.
    static Result<Cli> parse_arguments(std::span<const std::string_view> words);
    static Result<Cli> parse_arguments(std::initializer_list<std::string_view> words);
    static Result<Cli> parse_arguments(std::span<const std::string> words);

    // The root declaration with the whole tree.
    static args::Command build_command();
    static Result<Cli> from_matches(args::Matches& matches);
};

// The one-line debug rendering of records and field values.
std::string debug_text(const Commands& value);
std::string debug_text(const LiveCommands& value);
std::string debug_text(std::string_view text);
std::string debug_text(const std::string& text);  // a text field; optional<string> would also take it
std::string debug_text(const char* text);  // keeps literals from converting to bool
std::string debug_text(const std::optional<std::string>& value);
std::string debug_text(const std::optional<std::uint64_t>& value);
std::string debug_text(bool value);
std::string debug_text(std::uint64_t value);
std::string debug_text(std::uint32_t value);
std::string debug_text(std::span<const std::string> list);
std::string debug_text(std::span<const std::string_view> list);

// Appends the escaped form of `text` (without the surrounding quotes) to `out`.
void append_escaped(std::string& out, std::string_view text);

// Names of the kinds, for messages: "UnrecognizedCommand", ...
std::string_view kind_name(ParseErrorKind kind);
// Debug text of a failure: `ParseError { kind: BadValue, message: "..." }`.
std::string debug_text(const ParseError& error);

}  // namespace cli
