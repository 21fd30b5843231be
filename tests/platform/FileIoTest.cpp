// Whole-buffer reads and writes: they go on after short transfers and after calls a signal
// interrupted, stop at the end of a file and tell errors.
#include "platform/FileIo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestFolder.h"

using namespace platform;

namespace {

std::atomic<int> g_signals{0};

void CountSignal(int) {
    g_signals.fetch_add(1, std::memory_order_relaxed);
}

// A timer that interrupts this thread's blocking calls every 200 microseconds (no
// restart), while the helper threads keep the signal blocked.
class InterruptingTimer {
public:
    InterruptingTimer() {
        struct sigaction sa {};
        sa.sa_handler = CountSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        ::sigaction(SIGALRM, &sa, &old_);
        itimerval t{{0, 200}, {0, 200}};
        ::setitimer(ITIMER_REAL, &t, nullptr);
    }
    ~InterruptingTimer() {
        itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &old_, nullptr);
    }

private:
    struct sigaction old_ {};
};

// Runs fn on a thread that never takes the timer's signal.
std::thread Quiet(std::function<void()> fn) {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &alarm, &old);
    std::thread t(std::move(fn));
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
}

std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>((i * 31 + i / 4099) & 0xFF);
    }
    return s;
}

TEST(FileIo, WholeBuffersSurviveSignalsAndShortTransfers) {
    const std::string data = Pattern(4 << 20);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldPipe {};
    ::sigaction(SIGPIPE, &ignore, &oldPipe);
    for (bool writing : {true, false}) {
        SCOPED_TRACE(writing ? "write" : "read");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::string got;
        // The other end moves a few kilobytes at a time with pauses, so the pipe is full
        // (or empty) again and again and the call under test blocks.
        std::thread other = Quiet([&] {
            char chunk[4096];
            if (writing) {
                for (;;) {
                    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
                    if (n <= 0) {
                        break;
                    }
                    got.append(chunk, static_cast<std::size_t>(n));
                    ::usleep(20);
                }
            } else {
                for (std::size_t at = 0; at < data.size(); at += sizeof chunk) {
                    if (WriteFully(fds[1], data.data() + at, sizeof chunk) != sizeof chunk) {
                        break;
                    }
                    ::usleep(20);
                }
                ::close(fds[1]);
            }
        });
        g_signals = 0;
        {
            InterruptingTimer timer;
            if (writing) {
                EXPECT_EQ(WriteFully(fds[1], data.data(), data.size()), data.size());
                ::close(fds[1]);
            } else {
                got.resize(data.size());
                const ReadOutcome r = ReadFully(fds[0], got.data(), got.size());
                EXPECT_EQ(r.bytes, data.size());
                EXPECT_FALSE(r.error);
            }
        }
        if (writing) {
            other.join();  // it reads to the end
            ::close(fds[0]);
        } else {
            ::close(fds[0]);  // a writer left behind ends with EPIPE, not in a full pipe
            other.join();
        }
        EXPECT_GT(g_signals.load(), 0) << "the timer never interrupted the call";
        EXPECT_TRUE(got == data);
    }
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
}

// A file of the folder that holds bytes, opened with flags.
int OpenFileHolding(const TestFolder& dir, const std::string& bytes, int flags) {
    const auto file = dir / "file";
    TestFolder::Write(file, bytes);
    return ::open(file.c_str(), flags | O_CLOEXEC);
}

TEST(FileIo, PositionalCallsKeepThePositionAndStopAtTheEnd) {
    TestFolder dir;
    const int fd = OpenFileHolding(dir, "0123456789", O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 3, SEEK_SET), 3);
    char buf[16] = {};
    ReadOutcome r = ReadFullyAt(fd, buf, 4, 5);
    EXPECT_EQ(r.bytes, 4u);
    EXPECT_EQ(std::string(buf, 4), "5678");
    r = ReadFullyAt(fd, buf, 8, 6);
    EXPECT_EQ(r.bytes, 4u) << "the end of the file";
    EXPECT_FALSE(r.error);
    EXPECT_EQ(WriteFullyAt(fd, "XY", 2, 8), 2u);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3);
    r = ReadFully(fd, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, r.bytes), "34567XY");
    ::close(fd);
}

TEST(FileIo, ErrorsAreTold) {
    TestFolder dir;
    const int writeOnly = OpenFileHolding(dir, "abc", O_WRONLY);
    ASSERT_GE(writeOnly, 0);
    char buf[4];
    const ReadOutcome r = ReadFully(writeOnly, buf, sizeof buf);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(r.bytes, 0u);
    ::close(writeOnly);
    const int readOnly = OpenFileHolding(dir, "abc", O_RDONLY);
    EXPECT_EQ(WriteFully(readOnly, "xyz", 3), 0u);
    EXPECT_FALSE(WriteAll(readOnly, "xyz"));
    ::close(readOnly);
}

}  // namespace
