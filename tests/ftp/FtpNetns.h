#pragma once

// A network namespace of the test's own, whose hosts file gives names several loopback
// addresses: "localhost" is ::1 and 127.0.0.1, "twohomes" is 127.0.0.2 and 127.0.0.3. The test
// program re-runs itself inside it ("tavrix-ftp-PID", lo up, an empty resolv.conf so no lookup
// leaves it), waits for that run and removes the namespace and its /etc/netns folder. Where
// none can be made the program runs as it is and SkipReason() says why.

#include "Netns.h"

#include <QString>

#include <string>
#include <unistd.h>

namespace FtpNetns {

/// Call first in main(): the exit code of the run inside the namespace, or -1 to go on in this
/// process (inside it already, or none could be made).
inline int RunInNetns(int argc, char **argv)
{
    return Netns::RunInNetns(
        argc, argv,
        {.name = "tavrix-ftp-" + std::to_string(getpid()),
         .insideVar = "TAVRIX_FTP_NETNS",
         .skipVar = "TAVRIX_FTP_NETNS_SKIP",
         .commands = {},
         .notRootWhy = "not root: no network namespace",
         .missingWhy = "ip is not installed",
         .hosts = "127.0.0.1 localhost\n::1 localhost\n127.0.0.2 twohomes\n127.0.0.3 twohomes\n",
         .addresses = {}});
}

/// Why the tests that need the namespace skip, or empty inside it.
inline QString SkipReason()
{
    return Netns::SkipReason("TAVRIX_FTP_NETNS", "TAVRIX_FTP_NETNS_SKIP",
                             QStringLiteral("not inside the test's network namespace"));
}

} // namespace FtpNetns
