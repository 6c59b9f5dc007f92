#pragma once

// A network namespace of the test's own, whose hosts file gives names several loopback
// addresses: "localhost" is ::1 and 127.0.0.1, "twohomes" is 127.0.0.2 and 127.0.0.3. The test
// program re-runs itself inside it ("tavrix-ftp-PID", lo up, an empty resolv.conf so no lookup
// leaves it), waits for that run and removes the namespace and its /etc/netns folder. Where
// none can be made the program runs as it is and SkipReason() says why.

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace FtpNetns {

inline int Sh(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

/// Call first in main(): the exit code of the run inside the namespace, or -1 to go on in this
/// process (inside it already, or none could be made).
inline int RunInNetns(int argc, char **argv)
{
    if (std::getenv("TAVRIX_FTP_NETNS"))
        return -1;
    auto skip = [](const char *why) {
        setenv("TAVRIX_FTP_NETNS_SKIP", why, 1);
        return -1;
    };
    if (geteuid() != 0)
        return skip("not root: no network namespace");
    if (Sh("command -v ip") != 0)
        return skip("ip is not installed");
    const std::string name = "tavrix-ftp-" + std::to_string(getpid());
    const std::string etc = "/etc/netns/" + name;
    if (Sh("ip netns add " + name) != 0)
        return skip("cannot make a network namespace here");
    Sh("mkdir -p " + etc);
    if (FILE *f = std::fopen((etc + "/hosts").c_str(), "w")) {
        std::fputs("127.0.0.1 localhost\n::1 localhost\n127.0.0.2 twohomes\n127.0.0.3 twohomes\n",
                   f);
        std::fclose(f);
    }
    if (FILE *f = std::fopen((etc + "/resolv.conf").c_str(), "w"))
        std::fclose(f);
    Sh("ip netns exec " + name + " ip link set lo up");
    int code = 1;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TAVRIX_FTP_NETNS", name.c_str(), 1);
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string ip = "ip", netns = "netns", exec = "exec";
        std::string self = n > 0 ? std::string(exe, n) : std::string(argv[0]);
        std::vector<char *> args = {ip.data(), netns.data(), exec.data(),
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
inline QString SkipReason()
{
    if (qEnvironmentVariableIsSet("TAVRIX_FTP_NETNS"))
        return {};
    const QString why = qEnvironmentVariable("TAVRIX_FTP_NETNS_SKIP");
    return why.isEmpty() ? QStringLiteral("not inside the test's network namespace") : why;
}

} // namespace FtpNetns
