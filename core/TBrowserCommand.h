// Finding and starting the user's web browser the way a desktop does: the
// desktop's default handler for https addresses, then the BROWSER variable,
// then the usual browser programs on the search path. The address always goes
// to the browser as one argument; no shell is involved.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zelk {

// A browser program and its parameters; a parameter holding "%s" is where
// the address goes.
struct TBrowserCommand {
    std::string Program; // the absolute path of an executable file
    std::vector<std::string> Parameters;
};

// What the search reads of the environment, so that tests can set it.
struct TBrowserEnvironment {
    std::string Path;              // PATH
    std::string Browser;           // BROWSER: commands separated by ':'
    std::string Home;              // HOME
    std::string XdgConfigHome;     // XDG_CONFIG_HOME (default ~/.config)
    std::string XdgConfigDirs;     // XDG_CONFIG_DIRS (default /etc/xdg)
    std::string XdgDataHome;       // XDG_DATA_HOME (default ~/.local/share)
    std::string XdgDataDirs;       // XDG_DATA_DIRS (default /usr/local/share:/usr/share)
    std::string XdgCurrentDesktop; // XDG_CURRENT_DESKTOP: desktop names separated by ':'

    // The process's own environment.
    static TBrowserEnvironment FromProcess();
};

// The usual browser programs, in the order they are looked for on the path.
const std::vector<std::string>& UsualBrowserPrograms();

// The browser to start, or nothing when none was found.
std::optional<TBrowserCommand> FindDefaultBrowser(const TBrowserEnvironment& environment);

// The argument list (the program first): the first "%s" of the parameters is
// replaced by the address; without one the address comes before them.
std::vector<std::string> BrowserArguments(const TBrowserCommand& browser,
                                          const std::string& address);

// The arguments of a desktop entry's Exec value ("a b" quoting and "\"
// escapes): the field codes %u, %U, %f and %F become "%s", "%%" becomes "%",
// and the other field codes are left out.
std::vector<std::string> DesktopExecArguments(const std::string& exec);

// Starts the browser with the address, in a session of its own and with its
// standard input from /dev/null, without waiting. The child's process id, or
// -1 when it could not be started.
pid_t StartBrowser(const TBrowserCommand& browser, const std::string& address);

enum class TChildStatus { Running, Succeeded, Failed };

// Whether a started child still runs; a child that ended is reaped, and
// counts as failed when it ended with a non-zero status or by a signal.
TChildStatus PollChild(pid_t child);

} // namespace zelk
