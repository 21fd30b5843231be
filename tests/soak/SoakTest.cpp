// The program as it runs unattended: a polling folder (Interval 1) into which inputs are
// dropped in batches while it runs: raster, parameter, HPGL and DXF files, a sub-directory,
// corrupt and truncated files, empty files and files written slowly. In the end every input
// is a result or a ".ERR" file (plots and drawings convert with the pen file and their
// results show lines), empty files wait where they are, nothing is lost and the
// program still runs. SOAK_FILES sets the number of inputs; the figures (files per minute,
// resident memory after the first 100 files and at the end) are printed, not asserted.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tests/faults/FaultSupport.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server_e2e/EngineRunSupport.h"

extern char** environ;

namespace {

using e2e::kProgram;
using Clock = std::chrono::steady_clock;

// What an input must end as.
struct Input {
    fs::path file;    // in the polling folder (or its sub-directory)
    fs::path result;  // the result a successful conversion leaves
    fs::path error;   // the ".ERR" file a failed one leaves
    bool empty = false;
    bool mayFail = false;  // a failure is an accepted end for it
    bool drawn = false;    // a plot or drawing: its result shows lines
};

std::string Slurp(const fs::path& file) {
    return ServerHome::ReadFile(file);
}

long ResidentKb(pid_t pid) {
    const std::string status = Slurp("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

const char* kHpgl = "IN;SP1;PU0,0;PD1000,0,1000,1000,0,1000,0,0;PU;SP0;";
const char* kDxf =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n100.0\n21\n50.0\n31\n"
    "0.0\n0\nENDSEC\n0\nEOF\n";

class Soak {
public:
    explicit Soak(ServerHome& home) : m_home(home) {
        fs::create_directories(Src());
        WriteTestTiff(Src() / "good.tif", 300, 200, 200);
        m_tiff = Slurp(Src() / "good.tif");
    }
    fs::path Src() const { return m_home.Root() / "src"; }

    // Drops input number i (its kind follows from i).
    void Drop(int i) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "F%04d", i);
        const fs::path in = m_home.In();
        const fs::path out = m_home.Out();
        const auto add = [&](const std::string& name, bool mayFail) {
            Input x;
            x.file = in / name;
            x.result = out / (std::string(stem) + ".TIF");
            x.error = in / (name + ".ERR");
            x.mayFail = mayFail;
            m_inputs.push_back(x);
            return x.file;
        };
        switch (i % 10) {
            case 0:
            case 6:
                ServerHome::WriteFile(add(std::string(stem) + ".TIF", false), m_tiff);
                break;
            case 1:  // plots and drawings convert through the engine with the pen file
                ServerHome::WriteFile(add(std::string(stem) + ".PLT", false), kHpgl);
                m_inputs.back().drawn = true;
                break;
            case 2:
                ServerHome::WriteFile(add(std::string(stem) + ".DXF", false), kDxf);
                m_inputs.back().drawn = true;
                break;
            case 3: {
                const fs::path src = Src() / (std::string(stem) + ".tif");
                ServerHome::WriteFile(src, m_tiff);
                ServerHome::WriteFile(
                    add(std::string(stem) + ".PAR", false),
                    "[Work]\nRasterInput=1\nInFile=" + src.string() +
                        "\nOutFile=" + (out / (std::string(stem) + ".TIF")).string() + "\n");
                break;
            }
            case 4:
                if (i % 20 == 4) {  // empty: passed over by the scanners
                    ServerHome::WriteFile(add(std::string(stem) + ".TIF", false), "");
                    m_inputs.back().empty = true;
                } else {
                    ServerHome::WriteFile(add(std::string(stem) + ".TIF", false), m_tiff);
                }
                break;
            case 5: {  // written slowly while the program polls
                const fs::path file = add(std::string(stem) + ".TIF", false);
                m_writers.emplace_back([file, data = m_tiff]() {
                    FILE* f = std::fopen(file.c_str(), "wb");
                    if (f == nullptr) {
                        return;
                    }
                    const std::size_t step = data.size() / 4 + 1;
                    for (std::size_t at = 0; at < data.size(); at += step) {
                        std::fwrite(data.data() + at, 1, std::min(step, data.size() - at), f);
                        std::fflush(f);
                        std::this_thread::sleep_for(std::chrono::milliseconds(400));
                    }
                    std::fclose(f);
                });
                break;
            }
            case 7: {  // a sub-directory of a few pages every 50 inputs, else a raster file
                if (i % 50 == 7) {
                    const fs::path dir = in / stem;
                    fs::create_directories(dir);
                    for (int p = 0; p < 3; ++p) {
                        const std::string name = "PAGE" + std::to_string(p) + ".TIF";
                        ServerHome::WriteFile(dir / name, m_tiff);
                        Input x;
                        x.file = dir / name;
                        x.result = out / stem / name;
                        x.error = out / stem / (name + ".ERR");
                        m_inputs.push_back(x);
                    }
                    ServerHome::WriteFile(dir / "BROKEN.TIF", m_tiff.substr(0, 40));
                    Input x;  // fails, and with the copy setting its ".ERR" file is moved out
                    x.file = dir / "BROKEN.TIF";
                    x.error = out / stem / "BROKEN.TIF.ERR";
                    x.result = x.error;
                    m_inputs.push_back(x);
                } else {
                    ServerHome::WriteFile(add(std::string(stem) + ".TIF", false), m_tiff);
                }
                break;
            }
            case 8:
                ServerHome::WriteFile(add(std::string(stem) + ".TIF", false), m_tiff);
                break;
            default: {  // one in ten is corrupt or truncated
                const fs::path file = add(std::string(stem) + ".TIF", true);
                ServerHome::WriteFile(file, i % 20 == 9 ? m_tiff.substr(0, m_tiff.size() / 3)
                                                        : std::string("II*\0garbage", 11));
                break;
            }
        }
    }

    void JoinWriters() {
        for (std::thread& t : m_writers) {
            t.join();
        }
        m_writers.clear();
    }

    // Inputs not yet at an end; a result that should not have failed counts as lost.
    int Pending(std::string* report = nullptr) const {
        int pending = 0;
        for (const Input& x : m_inputs) {
            std::error_code ec;
            if (x.empty) {
                if (!fs::exists(x.file, ec)) {
                    ++pending;
                    if (report)
                        *report += "empty file gone: " + x.file.string() + "\n";
                }
                continue;
            }
            const bool done = fs::exists(x.result, ec) || fs::exists(x.error, ec);
            if (!done || fs::exists(x.file, ec)) {
                ++pending;
                if (report)
                    *report += "not finished: " + x.file.string() + "\n";
            }
        }
        return pending;
    }
    // Inputs that failed although they should not have.
    std::vector<std::string> UnexpectedFailures() const {
        std::vector<std::string> v;
        for (const Input& x : m_inputs) {
            std::error_code ec;
            if (!x.mayFail && !x.empty && x.error != x.result && fs::exists(x.error, ec)) {
                v.push_back(x.file.string());
            }
        }
        return v;
    }
    // Plots and drawings whose result is blank or cannot be read.
    std::vector<std::string> BlankDrawings() const {
        std::vector<std::string> v;
        for (const Input& x : m_inputs) {
            std::error_code ec;
            if (x.drawn && fs::exists(x.result, ec) && e2e::BlackPixels(x.result) <= 0) {
                v.push_back(x.result.string());
            }
        }
        return v;
    }
    std::size_t Count() const { return m_inputs.size(); }

private:
    ServerHome& m_home;
    std::string m_tiff;
    std::vector<Input> m_inputs;
    std::vector<std::thread> m_writers;
};

TEST(Soak, EveryInputEndsAsAResultOrAnErrorFileAndTheProgramKeepsRunning) {
    if (!fs::exists(kProgram)) {
        GTEST_SKIP() << "the program is not built";
    }
    int files = 100;
    if (const char* n = std::getenv("SOAK_FILES")) {
        files = std::max(10, std::atoi(n));
    }
    ServerHome home;
    const fs::path pen = home.Root() / "default.pen";
    ServerHome::WriteFile(pen, "25\n");
    home.WriteIni("Interval=1\nProcessDir=1\nProcessDirCopyFiles=1\n",
                  "Format=10\nSleepPDF=0\nOverWrite=1\nPenFile=" + pen.string() + "\n");
    Soak soak(home);

    e2e::PollingProgram program(home);
    ASSERT_TRUE(program.Started());

    const auto start = Clock::now();
    long rssAfter100 = -1;
    int dropped = 0;
    while (dropped < files) {
        const int batch = std::min(10, files - dropped);
        for (int k = 0; k < batch; ++k) {
            soak.Drop(dropped++);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (rssAfter100 < 0 && dropped >= 100) {
            // Wait until the first hundred have been dealt with before looking at memory.
            for (int w = 0; w < 3000 && soak.Pending() > 0 && program.Running(); ++w) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            rssAfter100 = ResidentKb(program.Pid());
        }
        // Keep the backlog bounded so a long run measures a steady state.
        for (int w = 0; w < 3000 && soak.Pending() > 40 && program.Running(); ++w) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    soak.JoinWriters();
    // A generous bound: only a program that lost or stuck an input reaches it.
    const int limit = 600 + files * 6;
    for (int w = 0; w < limit && soak.Pending() > 0 && program.Running(); ++w) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double minutes = std::chrono::duration<double>(Clock::now() - start).count() / 60.0;
    const long rssEnd = ResidentKb(program.Pid());
    const bool running = program.Running();
    std::string report;
    const int pending = soak.Pending(&report);
    program.Stop();
    std::printf(
        "soak: %zu inputs in %.2f min, %.1f files per minute; resident memory after the "
        "first 100: %ld kB, at the end: %ld kB\n",
        soak.Count(), minutes, static_cast<double>(soak.Count()) / minutes, rssAfter100, rssEnd);
    EXPECT_TRUE(running) << "the program ended\n" << program.Output();
    EXPECT_EQ(pending, 0) << report << ServerHome::ReadFile(home.LogFile());
    const std::vector<std::string> failed = soak.UnexpectedFailures();
    EXPECT_TRUE(failed.empty()) << failed.front() << "\n" << ServerHome::ReadFile(home.LogFile());
    const std::vector<std::string> blank = soak.BlankDrawings();
    EXPECT_TRUE(blank.empty()) << blank.front();
}

// The fault mix of the long run (SOAK_FAULTS=1, as bench/soak/soak.sh sets it): among the
// inputs, drawings of nested blocks that stand for a billion lines, files with hostile
// names (line feeds, tabs, backslashes, quotes, a leading dash, shell characters,
// non-ASCII), corrupt files, and the program killed at random moments and started again.
// Every input ends as a whole result or a ".ERR" file, the drawings of nested blocks as
// ".ERR", and no temporary file is left. The figures are printed.
TEST(Soak, FaultMixOfBombsHostileNamesAndKills) {
    if (!fs::exists(kProgram)) {
        GTEST_SKIP() << "the program is not built";
    }
    if (std::getenv("SOAK_FAULTS") == nullptr) {
        GTEST_SKIP() << "the fault mix belongs to the long run (SOAK_FAULTS=1)";
    }
    int files = 300;
    if (const char* n = std::getenv("SOAK_FILES")) {
        files = std::max(30, std::atoi(n));
    }
    ServerHome home;
    const fs::path tmp = home.Root() / "tmp";
    fs::create_directories(tmp);
    const std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const fs::path pen = home.Root() / "default.pen";
    ServerHome::WriteFile(pen, "25\n");
    home.WriteIni("Interval=1\n",
                  "Format=10\nSleepPDF=0\nOverWrite=1\nPenFile=" + pen.string() + "\n");
    WriteTestTiff(home.Root() / "good.tif", 1200, 900, 200);
    const std::string tiff = Slurp(home.Root() / "good.tif");
    const std::vector<std::string> hostile = {
        "new\nline", "tab\there",         "back\\slash",           "quote\"s", "-dash",
        "sp ace",    "\xC3\xBCn\xC3\xAF", "semi;colon $(touch x)", "cr\rret"};

    struct Entry {
        fs::path input;
        fs::path result;
        bool bomb = false;
        bool corrupt = false;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < files; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", i);
        const std::string stem =
            (i % 3 == 0 ? hostile[static_cast<std::size_t>(i / 3) % hostile.size()]
                        : std::string("F")) +
            number;
        Entry e;
        if (i % 25 == 6) {
            e.input = home.In() / (stem + ".DXF");
            e.bomb = true;
            ServerHome::WriteOld(e.input, faults::NestedBlocksDxf(9, 10));
        } else if (i % 10 == 4) {
            e.input = home.In() / (stem + ".PLT");
            ServerHome::WriteOld(e.input, kHpgl);
        } else if (i % 10 == 9) {
            e.input = home.In() / (stem + ".TIF");
            e.corrupt = true;
            ServerHome::WriteOld(e.input, tiff.substr(0, tiff.size() / 3));
        } else {
            e.input = home.In() / (stem + ".TIF");
            ServerHome::WriteOld(e.input, tiff);
        }
        e.result = home.Out() / (stem + ".TIF");
        entries.push_back(e);
    }
    const auto ended = [](const Entry& e) {
        fs::path err = e.input;
        err += ".ERR";
        return !fs::exists(e.input) && (fs::exists(e.result) || fs::exists(err));
    };
    const auto pending = [&] {
        return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                              [&](const Entry& e) { return !ended(e); }));
    };

    const auto start = Clock::now();
    std::srand(static_cast<unsigned>(::getpid()));
    int kills = 0;
    auto program = std::make_unique<e2e::PollingProgram>(home);
    // Kills at random moments while inputs remain, then lets the program finish.
    const auto limit = start + std::chrono::seconds(120 + files * 4);
    while (pending() > 0 && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 + std::rand() % 6000));
        if (pending() > files / 5 && program->Running()) {
            program->Kill(SIGKILL);
            ++kills;
            program = std::make_unique<e2e::PollingProgram>(home);
        }
    }
    const double minutes = std::chrono::duration<double>(Clock::now() - start).count() / 60.0;
    const bool running = program->Running();
    program->Stop();
    program.reset();
    if (oldTmp.empty()) {
        ::unsetenv("TMPDIR");
    } else {
        ::setenv("TMPDIR", oldTmp.c_str(), 1);
    }

    int results = 0;
    int errors = 0;
    std::vector<std::string> problems;
    for (const Entry& e : entries) {
        fs::path err = e.input;
        err += ".ERR";
        if (!ended(e)) {
            problems.push_back("not finished: " + e.input.string());
        } else if (fs::exists(e.result)) {
            ++results;
            if (e.bomb || !e2e::ReadTiffInfo(e.result).read) {
                problems.push_back("bad result: " + e.result.string());
            }
        } else {
            ++errors;
            if (!e.bomb && !e.corrupt) {
                problems.push_back("failed: " + e.input.string());
            }
        }
    }
    // Nothing but results and ".ERR" files, and no temporary file anywhere.
    for (const fs::path& folder : {home.Out(), home.In(), tmp}) {
        for (const auto& f : fs::recursive_directory_iterator(folder)) {
            const std::string name = f.path().filename().string();
            if (!f.is_directory() && name.find(".plm") != std::string::npos) {
                problems.push_back("temporary file left: " + f.path().string());
            }
            if (!f.is_directory() && folder == tmp) {
                problems.push_back("temporary file left: " + f.path().string());
            }
        }
    }
    std::printf(
        "soak: fault mix of %d inputs (%d drawings of nested blocks, %zu hostile names) in "
        "%.2f min with %d kills: %d results, %d .ERR files, %.1f files per minute\n",
        files,
        static_cast<int>(
            std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.bomb; })),
        hostile.size(), minutes, kills, results, errors, files / minutes);
    EXPECT_TRUE(running) << "the program ended";
    EXPECT_TRUE(problems.empty()) << problems.front() << "\n"
                                  << ServerHome::ReadFile(home.LogFile());
}

}  // namespace
