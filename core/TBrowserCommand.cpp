/*
 * Turns the environment into a browser command, then into an argument list and a child process.
 * FindDefaultBrowser tries its sources in turn, and a candidate counts just when its program
 * resolves to an executable file, so one that is not installed falls through to the next. Desktop
 * entries have their field codes rewritten to "%s", which gives commands from all sources one form
 * for BrowserArguments to fill. StartBrowser does not wait; its caller passes the process id to
 * PollChild until the answer is no longer Running, which also reaps the child.
 */
#include "core/TBrowserCommand.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/MIniFile.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

// POSIX leaves this declaration to the program; StartBrowser passes the variable on so that the
// child gets the same environment.
extern char** environ;

namespace zelk {

namespace fs = std::filesystem;

namespace {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same from here on, and both lead to the
    // defaults.
    return value != nullptr ? std::string(value) : std::string();
}

// The non-empty entries of a ':'-separated list, or the default's.
std::vector<std::string> PathList(const std::string& list, const std::string& otherwise) {
    // A list of nothing but separators, such as ":", also counts as empty and gives the default.
    std::vector<std::string> entries = SplitAtChar(list, ':', true);
    if (entries.empty())
        entries = SplitAtChar(otherwise, ':', true);
    return entries;
}

// A folder from an XDG variable: only an absolute path counts.
std::string XdgFolder(const std::string& value, const std::string& home, const char* fallback) {
    // With home "/home/u" and fallback ".config", the value "conf" gives "/home/u/.config".
    // Without a home the result is empty, and the caller leaves the folder out.
    if (!value.empty() && value[0] == '/')
        return value;
    return home.empty() ? std::string() : home + "/" + fallback;
}

bool IsExecutableFile(const fs::path& file) {
    std::error_code ec;
    // The file test is needed because X_OK also succeeds for a folder that may be searched. The
    // error_code form answers false instead of throwing when the path cannot be examined.
    return fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

// A program name resolved as the shell would: a name with a '/' as it is,
// otherwise the first executable of that name on the path. Empty when none.
std::string ResolveProgram(const std::string& name, const std::string& path) {
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos) {
        std::error_code ec;
        // A relative name such as "./app" is taken from the current folder and made absolute, as
        // Program must be.
        const fs::path absolute = fs::absolute(name, ec);
        return !ec && IsExecutableFile(absolute) ? absolute.string() : std::string();
    }
    for (const std::string& folder : SplitAtChar(path, ':', true)) {
        const fs::path candidate = fs::path(folder) / name;
        // Relative entries of the path, such as ".", are passed over, so the current folder never
        // supplies the browser.
        if (candidate.is_absolute() && IsExecutableFile(candidate))
            return candidate.string();
    }
    return {};
}

// The first word must resolve to a program; the remaining words become the parameters in their
// order.
std::optional<TBrowserCommand> CommandOf(std::vector<std::string> words, const std::string& path) {
    if (words.empty())
        return std::nullopt;
    std::string program = ResolveProgram(words.front(), path);
    if (program.empty())
        return std::nullopt;
    words.erase(words.begin());
    return TBrowserCommand{std::move(program), std::move(words)};
}

// The desktop entry of an id, searched in the application folders in order.
std::optional<TBrowserCommand> DesktopEntryCommand(const std::string& id,
                                                   const std::vector<std::string>& folders,
                                                   const std::string& path) {
    // The id is used as a file name below each folder, so a '/' in it could lead out of that
    // folder.
    if (id.empty() || id.find('/') != std::string::npos || !id.ends_with(".desktop"))
        return std::nullopt;
    for (const std::string& folder : folders) {
        const fs::path file = fs::path(folder) / id;
        std::error_code ec;
        // Only a missing file moves the search on to the next folder; once one is found, each path
        // below returns. A hidden entry in the user's folder thus masks a usable system one.
        if (!fs::is_regular_file(file, ec))
            continue;
        // The first entry found for an id is the one that counts; one that
        // is no text names no program.
        std::optional<TIniFile> read;
        try {
            read.emplace(file.string(), "desktop entry");
        } catch (const Exception&) {
            return std::nullopt;
        }
        const TIniFile& entry = *read;
        const std::string group = "Desktop Entry";
        // The value is also compared as text with "true", the spelling desktop entries use.
        if (entry.ReadBool(group, "Hidden", false) ||
            Trim(entry.ReadString(group, "Hidden", "")) == "true")
            return std::nullopt;
        const std::string tryExec = Trim(entry.ReadString(group, "TryExec", ""));
        // TryExec is a condition only: when its program is missing the entry is refused, even if
        // Exec would resolve.
        if (!tryExec.empty() && ResolveProgram(tryExec, path).empty())
            return std::nullopt;
        return CommandOf(DesktopExecArguments(Trim(entry.ReadString(group, "Exec", ""))), path);
    }
    return std::nullopt;
}

// The desktop's default handler of https addresses, from the mimeapps.list
// files (and the older defaults.list) in their order of precedence.
std::optional<TBrowserCommand> DesktopDefaultBrowser(const TBrowserEnvironment& env) {
    // The user's own folder goes ahead of the system ones in both lists, so the user's choice is
    // met first.
    const std::string configHome = XdgFolder(env.XdgConfigHome, env.Home, ".config");
    const std::string dataHome = XdgFolder(env.XdgDataHome, env.Home, ".local/share");
    std::vector<std::string> configFolders;
    if (!configHome.empty())
        configFolders.push_back(configHome);
    for (const std::string& folder : PathList(env.XdgConfigDirs, "/etc/xdg"))
        configFolders.push_back(folder);
    std::vector<std::string> applicationFolders;
    if (!dataHome.empty())
        applicationFolders.push_back(dataHome + "/applications");
    for (const std::string& folder : PathList(env.XdgDataDirs, "/usr/local/share:/usr/share"))
        applicationFolders.push_back(folder + "/applications");

    std::vector<std::string> desktops;
    // The list files carry the desktop's name in lower case: "GNOME" leads to
    // "gnome-mimeapps.list".
    for (const std::string& name : SplitAtChar(env.XdgCurrentDesktop, ':', true))
        desktops.push_back(LowerCase(name));
    std::vector<std::string> lists;
    for (const std::vector<std::string>* folders : {&configFolders, &applicationFolders}) {
        for (const std::string& folder : *folders) {
            if (folder.empty() || folder[0] != '/')
                continue;
            // Within a folder the desktop's own list precedes the general one:
            // /etc/xdg/gnome-mimeapps.list, then /etc/xdg/mimeapps.list.
            for (const std::string& desktop : desktops)
                lists.push_back(folder + "/" + desktop + "-mimeapps.list");
            lists.push_back(folder + "/mimeapps.list");
        }
    }
    // These are added in a loop of their own so that they follow the mimeapps.list files of all
    // folders.
    for (const std::string& folder : applicationFolders)
        if (!folder.empty() && folder[0] == '/')
            lists.push_back(folder + "/defaults.list");

    for (const std::string& list : lists) {
        std::error_code ec;
        if (!fs::is_regular_file(list, ec))
            continue;
        std::string ids;
        try {
            ids = TIniFile(list, "list of default applications")
                      .ReadString("Default Applications", "x-scheme-handler/https", "");
        } catch (const Exception&) {
            continue; // no text: it chooses nothing
        }
        // A list may name several handlers; the first usable one wins, and when none is usable the
        // next list is read.
        for (const std::string& id : SplitAtChar(ids, ';', true))
            if (auto command = DesktopEntryCommand(Trim(id), applicationFolders, env.Path))
                return command;
    }
    return std::nullopt;
}

} // namespace

TBrowserEnvironment TBrowserEnvironment::FromProcess() {
    TBrowserEnvironment env;
    env.Path = EnvironmentValue("PATH");
    env.Browser = EnvironmentValue("BROWSER");
    env.Home = EnvironmentValue("HOME");
    env.XdgConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
    env.XdgConfigDirs = EnvironmentValue("XDG_CONFIG_DIRS");
    env.XdgDataHome = EnvironmentValue("XDG_DATA_HOME");
    env.XdgDataDirs = EnvironmentValue("XDG_DATA_DIRS");
    env.XdgCurrentDesktop = EnvironmentValue("XDG_CURRENT_DESKTOP");
    return env;
}

const std::vector<std::string>& UsualBrowserPrograms() {
    static const std::vector<std::string> programs = {"x-www-browser",
                                                      "firefox",
                                                      "firefox-esr",
                                                      "chromium",
                                                      "chromium-browser",
                                                      "google-chrome",
                                                      "google-chrome-stable",
                                                      "microsoft-edge",
                                                      "brave-browser",
                                                      "epiphany",
                                                      "epiphany-browser",
                                                      "konqueror",
                                                      "falkon",
                                                      "qutebrowser",
                                                      "midori",
                                                      "opera",
                                                      "vivaldi",
                                                      "seamonkey"};
    return programs;
}

std::optional<TBrowserCommand> FindDefaultBrowser(const TBrowserEnvironment& environment) {
    if (auto command = DesktopDefaultBrowser(environment))
        return command;
    for (const std::string& entry : SplitAtChar(environment.Browser, ':', true)) {
        std::vector<std::string> words;
        // "firefox --new-window" gives a program and one parameter. An entry whose program is not
        // found gives way to the next.
        SplitOnWhiteSpace(entry, words);
        if (auto command = CommandOf(std::move(words), environment.Path))
            return command;
    }
    for (const std::string& name : UsualBrowserPrograms())
        if (std::string program = ResolveProgram(name, environment.Path); !program.empty())
            return TBrowserCommand{std::move(program), {"%s"}};
    return std::nullopt;
}

std::vector<std::string> BrowserArguments(const TBrowserCommand& browser,
                                          const std::string& address) {
    std::vector<std::string> arguments{browser.Program};
    bool placed = false;
    for (const std::string& parameter : browser.Parameters) {
        // Once the address is placed, a later "%s" is copied as it stands: {"--url=%s", "%s"} with
        // address A gives "--url=A" and "%s".
        const std::size_t at = placed ? std::string::npos : parameter.find("%s");
        if (at == std::string::npos) {
            arguments.push_back(parameter);
            continue;
        }
        std::string argument = parameter;
        argument.replace(at, 2, address);
        arguments.push_back(std::move(argument));
        placed = true;
    }
    // Position 1 is just behind the program, so {"-x"} becomes program, address, "-x".
    if (!placed)
        arguments.insert(arguments.begin() + 1, address);
    return arguments;
}

std::vector<std::string> DesktopExecArguments(const std::string& exec) {
    // Split into words first (quotes and escapes), then expand field codes.
    std::vector<std::string> words;
    std::string word;
    // inWord is kept apart from the word's length so that a quoted empty string "" still yields an
    // argument.
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                // A backslash escapes only inside quotes; outside them it is an ordinary
                // character.
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(std::move(word));
            // A moved-from string has no specified content, so it must be cleared before the next
            // word.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it; a quote left open ends here too.
    if (inWord)
        words.push_back(std::move(word));

    std::vector<std::string> arguments;
    for (const std::string& w : words) {
        std::string expanded;
        bool dropped = false;
        for (std::size_t i = 0; i < w.size(); ++i) {
            // A '%' at the very end of a word has no code after it and is kept.
            if (w[i] != '%' || i + 1 == w.size()) {
                expanded += w[i];
                continue;
            }
            const char code = w[++i];
            if (code == '%') {
                expanded += '%';
            } else if (code == 'u' || code == 'U' || code == 'f' || code == 'F') {
                expanded += "%s";
            } else {
                dropped = true; // %i, %c, %k and the deprecated codes
            }
        }
        // A word that was only a dropped code vanishes, while a quoted empty one stays. So app "My
        // File" %i %U gives app, My File and %s, and --name=%c leaves --name=.
        if (!(dropped && expanded.empty()))
            arguments.push_back(std::move(expanded));
    }
    return arguments;
}

pid_t StartBrowser(const TBrowserCommand& browser, const std::string& address) {
    const std::vector<std::string> arguments = BrowserArguments(browser, address);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers refer to the strings in arguments, which must stay alive and unchanged until
    // posix_spawn returns.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // A child inherits blocked and ignored signals across exec. The empty mask and the default
    // SIGPIPE give the browser a normal start whatever this process has set.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The mask and the default set take effect only with their flags given here.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t child = -1;
    // posix_spawn returns the error number itself rather than setting errno. It does not search
    // the path, hence the absolute Program.
    const int error =
        posix_spawn(&child, browser.Program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

TChildStatus PollChild(pid_t child) {
    int status = 0;
    pid_t done = 0;
    do {
        // WNOHANG makes the call return 0 at once while the child runs; a call interrupted by a
        // signal is repeated.
        done = ::waitpid(child, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0)
        return TChildStatus::Running;
    // This is also the answer for a child that was already reaped, so polling must stop at the
    // first result other than Running.
    if (done < 0)
        return TChildStatus::Failed;
    // The exit status means something only after a normal exit, so WIFEXITED is tested first.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TChildStatus::Succeeded
                                                         : TChildStatus::Failed;
}

} // namespace zelk
