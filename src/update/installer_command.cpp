/*
 * Builds, as plain strings, the program and argument list that start a Windows installer for an
 * update: either the NSIS executable itself, or msiexec with an MSI package. Both builders read an
 * InstallerRequest. Its install mode picks a mode switch, its relaunch flag adds relaunch
 * arguments carrying the program's start arguments, and its installer_args are appended unchanged.
 * Start arguments are escaped by quote_windows_argument for NSIS and by quote_msi_launch_argument
 * for the LAUNCHAPPARGS property of msiexec. Nothing here touches the system; a launcher only has
 * to start the result.
 */
#include "update/installer_command.h"

namespace zr::update {
namespace {

// Puts the separator between items only, and an empty list gives an empty string. The address test
// against front() marks the first item, so a later item equal to the first still gets its
// separator.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        if (&part != &parts.front()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

// basic_ui has no NSIS switch, so the command then carries no mode argument at all.
std::optional<std::string> nsis_mode_switch(InstallMode mode) {
    switch (mode) {
        case InstallMode::passive:
            return "/P";
        case InstallMode::quiet:
            return "/S";
        case InstallMode::basic_ui:
            break;
    }
    return std::nullopt;
}

// passive, and any value not listed, falls through to "/passive", which is also the request's
// default mode.
std::string msi_mode_switch(InstallMode mode) {
    switch (mode) {
        case InstallMode::quiet:
            return "/quiet";
        case InstallMode::basic_ui:
            return "/qb";
        case InstallMode::passive:
            break;
    }
    return "/passive";
}

std::string replace_quotes(std::string_view arg, std::string_view with) {
    std::string text;
    for (char c : arg) {
        if (c == '"') {
            text += with;
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

std::string InstallerCommand::joined_arguments() const {
    return join(arguments, " ");
}

// Example with quoting: a b becomes "a b". An empty argument becomes "", so it still counts as one
// argument.
std::string quote_windows_argument(std::string_view arg) {
    bool quote = arg.empty() || arg.find_first_of(" \t/") != std::string_view::npos;
    std::string text = quote ? "\"" : "";
    // Counts the run of backslashes just seen, since only a run that ends at a quote, or at the
    // closing quote, has to be doubled.
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
        } else {
            // Doubles the run and adds one more backslash to escape the quote itself: x\"y becomes
            // x\\\"y.
            if (c == '"') {
                text.append(backslashes + 1, '\\');
            }
            backslashes = 0;
        }
        text += c;
    }
    if (quote) {
        text.append(backslashes, '\\');
        text += '"';
    }
    return text;
}

std::string quote_msi_launch_argument(std::string_view arg) {
    // An empty argument is written as four quote marks rather than dropped.
    if (arg.empty()) {
        return R"("""")";
    }
    // Without a space or a quote the argument is used as it is.
    if (arg.find_first_of(" \"") == std::string_view::npos) {
        return std::string(arg);
    }
    // Each quote mark becomes four, and the result is then wrapped in doubled quotes: a b gives
    // ""a b"".
    std::string escaped = replace_quotes(arg, R"("""")");
    std::size_t equals = escaped.find('=');
    // An option such as --name=a b keeps its name bare and wraps only the value, giving --name=""a
    // b"". Only arguments starting with '-' are split this way.
    if (arg.front() == '-' && equals != std::string::npos) {
        return escaped.substr(0, equals + 1) + R"("")" + escaped.substr(equals + 1) + R"("")";
    }
    return R"("")" + escaped + R"("")";
}

InstallerCommand nsis_command(const std::string& installer_path, const InstallerRequest& request) {
    InstallerCommand command{installer_path, {}};
    // Resulting order: the mode switch if any, /UPDATE, then /R /ARGS with the start arguments,
    // and the configured installer args last.
    if (auto mode = nsis_mode_switch(request.mode)) {
        command.arguments.push_back(*mode);
    }
    command.arguments.emplace_back("/UPDATE");
    // Without relaunch, neither /R /ARGS nor any start argument is passed.
    if (request.relaunch) {
        command.arguments.insert(command.arguments.end(), {"/R", "/ARGS"});
        // Each start argument is quoted on its own, so one that holds spaces stays a single
        // argument.
        for (std::string_view arg : request.start_arguments) {
            command.arguments.push_back(quote_windows_argument(arg));
        }
    }
    command.arguments.insert(command.arguments.end(), request.installer_args.begin(),
                             request.installer_args.end());
    return command;
}

InstallerCommand msi_command(const std::string& package_path, const InstallerRequest& request,
                             const std::optional<std::string>& system_root) {
    // With a system root such as C:\Windows the program is C:\Windows\System32\msiexec.exe;
    // without one it is plain msiexec.exe. The package path is quoted like any Windows argument.
    InstallerCommand command{system_root ? *system_root + "\\System32\\msiexec.exe" : "msiexec.exe",
                             {"/i", quote_windows_argument(package_path),
                              msi_mode_switch(request.mode), "/promptrestart"}};
    // Configured installer args come before the relaunch properties here, unlike the NSIS command,
    // where they come last.
    command.arguments.insert(command.arguments.end(), request.installer_args.begin(),
                             request.installer_args.end());
    if (request.relaunch) {
        std::vector<std::string> launch_args;
        for (std::string_view arg : request.start_arguments) {
            launch_args.push_back(quote_msi_launch_argument(arg));
        }
        command.arguments.emplace_back("AUTOLAUNCHAPP=True");
        // All launch arguments share one LAUNCHAPPARGS value between a single pair of quotes,
        // joined by spaces; each was escaped by quote_msi_launch_argument for this enclosing pair.
        command.arguments.push_back("LAUNCHAPPARGS=\"" + join(launch_args, " ") + "\"");
    }
    return command;
}

}  // namespace zr::update
