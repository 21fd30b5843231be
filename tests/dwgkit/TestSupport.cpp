#include "TestSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace dwgkit_test {

dwgkit::Entity NewEntity(dwgkit::Drawing& d, int type, std::string_view layer) {
    dwgkit::Entity e;
    e.type = static_cast<std::int16_t>(type);
    dwgkit::ResetGeometry(e);
    e.handle = d.allocHandle();
    e.layer = d.layerHandle(layer);
    return e;
}

int RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 01 /*O_WRONLY*/, 0);
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeTempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/dwgkitXXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        return {};
    }
    return buf.data();
}

void RemoveTree(const std::string& path) {
    std::error_code ec;
    if (!path.empty()) {
        std::filesystem::remove_all(path, ec);
    }
}

std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    return static_cast<bool>(f);
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

bool HaveEzdxf() {
    static int have = -1;
    if (have < 0) {
        have = RunProgram({"/usr/bin/python3", "-c", "import ezdxf"}) == 0 ? 1 : 0;
    }
    return have == 1;
}

}  // namespace dwgkit_test
