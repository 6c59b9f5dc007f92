// The machine's floor for listing a folder, as the pane needs it: the names by getdents64 on
// one descriptor, then statx and the stored DOS attributes of every name over a few threads.
// Prints the milliseconds from open to the last answer and the count of names.
//
//   bench_listing_floor FOLDER [threads, default 8] [xattr 0/1, default 1]

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

struct TDirent64
{
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[];
};

#if defined(SYS_getxattrat)
constexpr long kGetxattrat = SYS_getxattrat;
#else
constexpr long kGetxattrat = 464;
#endif

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_listing_floor FOLDER [threads] [xattr]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
    const bool xattr = argc > 3 ? std::atoi(argv[3]) != 0 : true;
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::perror("open");
        return 1;
    }
    std::vector<char> bytes;
    std::vector<std::uint32_t> offsets;
    alignas(8) static char buffer[1 << 20];
    while (true) {
        const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n < 0) {
            std::perror("getdents64");
            return 1;
        }
        if (n == 0)
            break;
        for (long at = 0; at < n;) {
            const auto *d = reinterpret_cast<const TDirent64 *>(buffer + at);
            at += d->reclen;
            if (std::strcmp(d->name, ".") == 0 || std::strcmp(d->name, "..") == 0)
                continue;
            offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
            bytes.insert(bytes.end(), d->name, d->name + std::strlen(d->name) + 1);
        }
    }
    const size_t count = offsets.size();
    std::vector<long> answered(static_cast<size_t>(threads), 0);
    auto work = [&](int t) {
        bool noAt = false;
        std::string path = folder + "/";
        const size_t baseLength = path.size();
        for (size_t i = count * t / threads; i < count * (t + 1) / threads; ++i) {
            const char *name = bytes.data() + offsets[i];
            struct statx sx;
            if (statx(fd, name, 0, STATX_BASIC_STATS, &sx) == 0)
                ++answered[t];
            if (!xattr)
                continue;
            char value[64];
            long got = -1;
            if (!noAt) {
                struct
                {
                    std::uint64_t value;
                    std::uint32_t size;
                    std::uint32_t flags;
                } args{reinterpret_cast<std::uintptr_t>(value), sizeof value, 0};
                got = syscall(kGetxattrat, fd, name, 0, "user.DOSATTRIB", &args, sizeof args);
                noAt = got < 0 && errno == ENOSYS;
            }
            if (noAt) {
                path.resize(baseLength);
                path += name;
                got = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
            }
            (void)got;
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, t);
    work(0);
    for (std::thread &thread : pool)
        thread.join();
    close(fd);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    long stated = 0;
    for (const long a : answered)
        stated += a;
    std::printf("%.3f %zu %ld\n", ms, count, stated);
    return stated == static_cast<long>(count) ? 0 : 1;
}
