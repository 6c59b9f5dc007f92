#pragma once

// The re-run of a test program inside a network namespace of its own: the namespace (lo up,
// the given addresses on lo, /etc/netns/NAME/hosts as given, an empty resolv.conf so no lookup
// leaves it) is made, the program runs again inside it and is waited for, then the namespace
// and its /etc/netns folder go. Each fixture says its own hosts, addresses and variables.

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Netns {

inline int Sh(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

/// What one fixture's namespace is.
struct TNetns
{
    std::string name;                   ///< of the namespace, unique to this process
    const char *insideVar;              ///< set to the name inside the namespace
    const char *skipVar;                ///< set to why none could be made
    std::vector<std::string> commands;  ///< needed besides ip (ip is checked first)
    const char *notRootWhy;             ///< why, when not root
    const char *missingWhy;             ///< why, when a command is missing
    const char *hosts;                  ///< the hosts file
    std::vector<std::string> addresses; ///< added to lo, each "A.B.C.D/N"
};

/// Call first in main(): the exit code of the run inside the namespace, or -1 to go on in this
/// process (inside it already, or none could be made).
inline int RunInNetns(int argc, char **argv, const TNetns &netns)
{
    if (std::getenv(netns.insideVar))
        return -1;
    auto skip = [&](const char *why) {
        setenv(netns.skipVar, why, 1);
        return -1;
    };
    if (geteuid() != 0)
        return skip(netns.notRootWhy);
    if (Sh("command -v ip") != 0)
        return skip(netns.missingWhy);
    for (const std::string &command : netns.commands)
        if (Sh("command -v " + command) != 0)
            return skip(netns.missingWhy);
    const std::string &name = netns.name;
    const std::string etc = "/etc/netns/" + name;
    if (Sh("ip netns add " + name) != 0)
        return skip("cannot make a network namespace here");
    Sh("mkdir -p " + etc);
    if (FILE *f = std::fopen((etc + "/hosts").c_str(), "w")) {
        std::fputs(netns.hosts, f);
        std::fclose(f);
    }
    if (FILE *f = std::fopen((etc + "/resolv.conf").c_str(), "w"))
        std::fclose(f);
    const std::string in = "ip netns exec " + name + " ";
    Sh(in + "ip link set lo up");
    for (const std::string &address : netns.addresses)
        Sh(in + "ip addr add " + address + " dev lo");
    int code = 1;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv(netns.insideVar, name.c_str(), 1);
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string ip = "ip", ns = "netns", exec = "exec";
        std::string self = n > 0 ? std::string(exe, n) : std::string(argv[0]);
        std::vector<char *> args = {ip.data(), ns.data(), exec.data(),
                                    const_cast<char *>(name.c_str()), self.data()};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("ip", args.data());
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    Sh("ip netns del " + name);
    Sh("rm -rf " + etc);
    return code;
}

/// Why the tests that need the namespace skip, or empty inside it.
inline QString SkipReason(const char *insideVar, const char *skipVar, const QString &otherwise)
{
    if (qEnvironmentVariableIsSet(insideVar))
        return {};
    const QString why = qEnvironmentVariable(skipVar);
    return why.isEmpty() ? otherwise : why;
}

} // namespace Netns
