#pragma once

// Root reads every folder whatever its mode: for as long as this lives, the calling thread (and
// the threads it starts) loses the two rights that let it, so a folder of mode 000 is unreadable
// as it is for a user. Nothing to do when the tests do not run as root.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class TWithoutReadRights
{
public:
    TWithoutReadRights()
    {
        if (::geteuid() != 0)
            return;
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~TWithoutReadRights()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    TWithoutReadRights(const TWithoutReadRights &) = delete;
    TWithoutReadRights &operator=(const TWithoutReadRights &) = delete;

    /// True when the rights are gone (or were never there).
    bool IsValid() const { return m_dropped || ::geteuid() != 0; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};
