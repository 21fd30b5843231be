#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

bool IsExecutableFile(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// The environment of the child: ours with the additions set over it.
std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& additions) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    for (const auto& addition : additions) {
        const std::string& name = addition.first;
        const std::string& value = addition.second;
        if (name.empty() || name.find('=') != std::string::npos) {
            continue;
        }
        std::string entry = name + "=" + value;
        auto same = [&name](const std::string& e) {
            return e.size() > name.size() && e.compare(0, name.size(), name) == 0 &&
                   e[name.size()] == '=';
        };
        env.erase(std::remove_if(env.begin(), env.end(), same), env.end());
        env.push_back(std::move(entry));
    }
    return env;
}

std::vector<char*> CArray(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

// The running child: its process group, the read end of its output pipe, what it wrote.
class Runner {
public:
    Runner(pid_t pid, int fd, std::size_t cap, ChildResult& result)
        : pid_(pid), fd_(fd), cap_(cap), result_(result) {
#ifdef SYS_pidfd_open
        // Readable when the child ends, so a wait wakes up at once; older kernels have none
        // and the wait looks again every few milliseconds.
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    }

    ~Runner() {
        // Also reached when a callback throws: nothing of the child outlives the call.
        if (!reaped_) {
            ::kill(-pid_, SIGKILL);
            Reap(true);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (pidfd_ >= 0) {
            ::close(pidfd_);
        }
    }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    bool reaped() const {
        return reaped_;
    }
    bool eof() const {
        return fd_ < 0;
    }

    // Reaps the child when it has ended (or waits for it when block is set).
    void Reap(bool block) {
        if (reaped_) {
            return;
        }
        int status = 0;
        pid_t w;
        do {
            w = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        } while (w < 0 && errno == EINTR);
        if (w == pid_) {
            reaped_ = true;
            if (WIFEXITED(status)) {
                result_.exitCode = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                result_.signal = WTERMSIG(status);
            }
        } else if (w < 0) {
            reaped_ = true;  // not our child any more (someone else reaped it)
        }
    }

    // Waits up to timeout for output or for the child's end and reads what output there is;
    // true when output came.
    bool Wait(milliseconds timeout) {
        int ms = static_cast<int>(std::clamp<milliseconds::rep>(timeout.count(), 0, 60000));
        pollfd p[2];
        nfds_t n = 0;
        if (fd_ >= 0) {
            p[n++] = pollfd{fd_, POLLIN, 0};
        }
        if (pidfd_ >= 0 && !reaped_) {
            p[n++] = pollfd{pidfd_, POLLIN, 0};
        } else if (!reaped_) {
            ms = std::min(ms, 5);  // nothing tells of the child's end: look again soon
        }
        if (n == 0) {
            ::usleep(static_cast<useconds_t>(ms) * 1000);
            return false;
        }
        if (::poll(p, n, ms) <= 0) {
            return false;
        }
        return ReadAvailable();
    }

    // Reads until the pipe is empty; closes it at its end.
    bool ReadAvailable() {
        bool any = false;
        char buf[65536];
        while (fd_ >= 0) {
            ssize_t got = ::read(fd_, buf, sizeof buf);
            if (got > 0) {
                any = true;
                std::size_t n = static_cast<std::size_t>(got);
                std::size_t room = cap_ > result_.output.size() ? cap_ - result_.output.size() : 0;
                result_.output.append(buf, std::min(n, room));
                if (n > room) {
                    result_.outputCut = true;
                }
            } else if (got == 0) {
                ::close(fd_);
                fd_ = -1;
            } else if (errno == EINTR) {
                continue;
            } else {
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    ::close(fd_);
                    fd_ = -1;
                }
                break;
            }
        }
        return any;
    }

    void SignalGroup(int sig) {
        ::kill(-pid_, sig);
    }

private:
    pid_t pid_;
    int fd_;
    std::size_t cap_;
    ChildResult& result_;
    int pidfd_ = -1;
    bool reaped_ = false;
};

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    ChildResult result;
    if (argv.empty() || argv[0].empty()) {
        result.error = "no program named";
        return result;
    }
    fs::path program =
        argv[0].find('/') != std::string::npos ? fs::path(argv[0]) : FindProgram(argv[0]);
    if (program.empty()) {
        result.error = "program not found: " + argv[0];
        return result;
    }

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    if (!options.workDir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);  // a group of its own, so a kill reaches its children
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigdefault(&attr, &all);

    std::vector<std::string> args(argv.begin(), argv.end());
    std::vector<char*> argp = CArray(args);
    std::vector<std::string> env = ChildEnvironment(options.env);
    std::vector<char*> envp = CArray(env);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        result.error = "cannot start " + program.string() + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);

    Runner child(pid, fds[0], options.maxOutput, result);
    const milliseconds interval = std::max(options.pollInterval, milliseconds(1));
    const Clock::time_point deadline = Clock::now() + options.timeout;
    Clock::time_point nextWait = Clock::now() + interval;
    auto until = [](Clock::time_point t) {
        return std::chrono::duration_cast<milliseconds>(t - Clock::now()) + milliseconds(1);
    };

    while (true) {
        child.Reap(false);
        if (child.reaped()) {
            break;
        }
        Clock::time_point now = Clock::now();
        if (now >= deadline) {
            result.timedOut = true;
            break;
        }
        if (now >= nextWait) {
            nextWait = now + interval;
            if (options.onWait) {
                options.onWait();
            }
        }
        child.Wait(std::min(until(nextWait), until(deadline)));
    }

    if (result.timedOut) {
        child.SignalGroup(SIGTERM);
        const Clock::time_point killAt = Clock::now() + options.killGrace;
        while (!child.reaped() && Clock::now() < killAt) {
            child.Wait(until(killAt));
            child.Reap(false);
        }
        // Whatever of the group is left (the child itself or what it started) goes now.
        child.SignalGroup(SIGKILL);
        child.Reap(true);
        child.ReadAvailable();
        return result;
    }

    // The child has ended: take the rest of its output, but do not wait on a grandchild that
    // keeps the pipe open and stays quiet.
    while (!child.eof() && Clock::now() < deadline) {
        if (!child.Wait(std::min(until(deadline), milliseconds(100)))) {
            break;
        }
    }
    return result;
}

fs::path FindProgram(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return IsExecutableFile(name) ? fs::path(name) : fs::path();
    }
    const char* pathEnv = std::getenv("PATH");
    std::string path = pathEnv != nullptr ? pathEnv : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string dir = path.substr(start, end - start);
        // Only absolute folders: an empty or relative entry would make the program that runs
        // depend on the current folder.
        if (!dir.empty() && dir.front() == '/') {
            fs::path candidate = fs::path(dir) / name;
            if (IsExecutableFile(candidate)) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

}  // namespace platform
