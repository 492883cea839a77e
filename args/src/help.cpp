// Help and usage text, rendered from the declarations alone, in declaration order.
#include <algorithm>
#include <string>
#include <vector>

#include "args/matches.hpp"
#include "names.hpp"

namespace args {

namespace {

// Renders usage and help as plain strings. A command's declarations are first turned into titled
// sections of two-column rows; the left column is measured only once all sections exist, so the
// right column lines up across them. Help embeds the usage line after the about text, and both
// renderers take the path of names from the caller, because a Command does not know its parents.
struct Row {
    std::string left;
    std::string right;
};

struct Section {
    std::string_view title;
    std::vector<Row> rows;
};

bool has_options(const Command& command) {
    return std::any_of(command.args.begin(), command.args.end(),
                       [](const Arg& arg) { return !arg.is_positional; });
}

// The help text of an argument followed by its default, either of which may be absent.
std::string describe(const Arg& arg) {
    std::string out(arg.help);
    if (arg.has_default) {
        // Without help text the bracket starts the column, so no stray blank stands before it.
        if (!out.empty()) out += ' ';
        out += "[default: ";
        out += arg.default_value;
        out += ']';
    }
    return out;
}

std::string option_left(const Arg& arg) {
    // Long names line up whether or not a short letter stands before them.
    std::string out = arg.short_name != 0 ? std::string{'-', arg.short_name, ',', ' '} : "    ";
    out += detail::long_name(arg.id);
    if (arg.action != Action::SetTrue) out += detail::concat({" <", detail::value_name(arg.id), ">"});
    return out;
}

std::vector<Section> sections_of(const Command& command) {
    std::vector<Section> sections;
    if (!command.subcommands.empty()) {
        Section commands{"Commands", {}};
        for (const Command& sub : command.subcommands)
            if (!sub.hidden) commands.rows.push_back({std::string(sub.name), std::string(sub.about)});
        // Matching handles the word `help` without a declaration, so its row is added by hand,
        // even when every declared sub-command is hidden.
        commands.rows.push_back({"help", "Print this message or the help of the given subcommand(s)"});
        sections.push_back(std::move(commands));
    }
    Section arguments{"Arguments", {}};
    Section options{"Options", {}};
    for (const Arg& arg : command.args) {
        if (arg.is_positional)
            arguments.rows.push_back({detail::positional_form(arg), describe(arg)});
        else
            options.rows.push_back({option_left(arg), describe(arg)});
    }
    // Added for every command, so the options section is never empty; only the arguments section
    // needs the check below.
    options.rows.push_back({"-h, --help", "Print help"});
    if (!arguments.rows.empty()) sections.push_back(std::move(arguments));
    sections.push_back(std::move(options));
    return sections;
}

}  // namespace

std::string render_usage(const Command& command, std::span<const std::string_view> path) {
    std::string out = "Usage:";
    for (const std::string_view name : path) {
        out += ' ';
        out += name;
    }
    // Only declared options count: a command with nothing but the built-in `-h` shows no
    // `[OPTIONS]`.
    if (has_options(command)) out += " [OPTIONS]";
    for (const Arg& arg : command.args) {
        if (!arg.is_positional) continue;
        out += ' ';
        out += detail::positional_form(arg);
    }
    if (!command.subcommands.empty()) out += command.subcommand_required ? " <COMMAND>" : " [COMMAND]";
    return out;
}

std::string render_help(const Command& command, std::span<const std::string_view> path) {
    std::string out;
    if (!command.about.empty()) {
        out += command.about;
        out += "\n\n";
    }
    out += render_usage(command, path);
    out += '\n';

    const std::vector<Section> sections = sections_of(command);
    std::size_t width = 0;
    for (const Section& section : sections)
        for (const Row& row : section.rows) width = std::max(width, row.left.size());
    for (const Section& section : sections) {
        out += '\n';
        out += section.title;
        out += ":\n";
        for (const Row& row : section.rows) {
            out += "  ";
            out += row.left;
            if (!row.right.empty()) {
                // `width` is the maximum over these same rows, so the unsigned subtraction cannot
                // wrap. With a width of 10, `run` is followed by 10 - 3 + 2 = 9 blanks.
                out.append(width - row.left.size() + 2, ' ');
                out += row.right;
            }
            out += '\n';
        }
    }
    return out;
}

}  // namespace args
