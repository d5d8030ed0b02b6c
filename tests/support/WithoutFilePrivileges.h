#pragma once

#include <cstdint>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// For one scope, the calling thread obeys file permissions as an ordinary user does, also when it runs
// as root (as CI does): the capabilities that bypass them leave its effective set and come back after.
// Capabilities belong to each thread, so nothing else in the process is affected.
class WithoutFilePrivileges {
public:
    WithoutFilePrivileges() {
        m_saved = read();
        Capabilities lowered = m_saved;
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered.data[capability / 32].effective &= ~(std::uint32_t{1} << (capability % 32));
        m_lowered = write(lowered);
    }
    ~WithoutFilePrivileges() {
        if (m_lowered)
            write(m_saved);
    }
    WithoutFilePrivileges(const WithoutFilePrivileges&) = delete;
    WithoutFilePrivileges& operator=(const WithoutFilePrivileges&) = delete;

    // False when the thread's capabilities could not be changed; then permissions may not bind it.
    bool active() const { return m_lowered || ::geteuid() != 0; }

private:
    struct Capabilities {
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    };

    static Capabilities read() {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        Capabilities capabilities;
        ::syscall(SYS_capget, &header, capabilities.data);
        return capabilities;
    }
    static bool write(Capabilities capabilities) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capset, &header, capabilities.data) == 0;
    }

    Capabilities m_saved;
    bool m_lowered = false;
};
