#include "EzdxfDrawing.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace dwgregen_test {

namespace {

const char* const kPython = "/usr/bin/python3";

int RunProgram(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> a;
        for (const auto& s : argv)
            a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        execv(a[0], a.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool EzdxfAvailable() {
    return access(kPython, X_OK) == 0 && RunProgram({kPython, "-c", "import ezdxf"}) == 0;
}

int ReadEzdxfDrawing(const std::string& script, const std::string& tag,
                     dwgkit::DxfReadResult& out) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path =
        std::string(tmp ? tmp : "/tmp") + "/dwgregen_" + tag + std::to_string(getpid()) + ".dxf";
    const int status = RunProgram({kPython, "-c", script, path});
    if (status == 0) {
        out = dwgkit::ReadDxfFile(path);
    }
    std::remove(path.c_str());
    return status;
}

}  // namespace dwgregen_test
