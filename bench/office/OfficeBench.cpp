// Office documents: what LibreOffice's start costs each job (a one-line document printed
// to PDF with a new private profile, as every job does), and the whole Office job (print,
// rasterise, save the pages) for a ten-page document at 200 and 400 dpi, in seconds per
// page.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ChildProcess.h"
#include "platform/TempFile.h"
#include "server/MainDlg.h"
#include "server/OfficePrinter.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// LibreOffice with a new profile in folder converts source into folder; true on success.
bool Convert(const fs::path& folder, const fs::path& source, const std::string& filter) {
    platform::TempDir run = platform::TempDir::Create("PLMbench");
    platform::ChildOptions opt;
    opt.env = {{"HOME", run.path().string()}};
    COfficePrinter printer;
    std::vector<std::string> argv = printer.OfficeCommand(source, run.path() / "profile", folder);
    // The same command as a job's, with the filter asked for.
    for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
        if (argv[i] == "--convert-to") {
            argv[i + 1] = filter;
        }
    }
    return platform::RunChild(argv, opt).Succeeded();
}

void BM_LibreOfficeStart(benchmark::State& state) {
    platform::TempDir dir = platform::TempDir::Create("PLMbench");
    WriteFile(dir.path() / "one.txt", "One line.\n");
    for (auto _ : state) {
        if (!Convert(dir.path(), dir.path() / "one.txt", "pdf")) {
            state.SkipWithError("LibreOffice did not run (tools/setup.sh installs it)");
            return;
        }
    }
}
BENCHMARK(BM_LibreOfficeStart)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

// The Office job on a ten-page document at state.range(0) dpi.
void BM_OfficeJobPerPage(benchmark::State& state) {
    constexpr int kPages = 10;
    platform::TempDir root = platform::TempDir::Create("PLMbench");
    const fs::path home = root.path() / "home";
    const fs::path in = root.path() / "in";
    const fs::path out = root.path() / "out";
    for (const fs::path& p : {home, in, out}) {
        fs::create_directories(p);
    }
    std::string text;
    for (int page = 1; page <= kPages; ++page) {
        text += page > 1 ? "\f" : "";
        for (int line = 0; line < 40; ++line) {
            text += "Page " + std::to_string(page) + ", line " + std::to_string(line) +
                    ": the quick brown fox jumps over the lazy dog.\n";
        }
    }
    WriteFile(root.path() / "report.txt", text);
    if (!Convert(root.path(), root.path() / "report.txt", "doc:MS Word 97")) {
        state.SkipWithError("LibreOffice did not run (tools/setup.sh installs it)");
        return;
    }
    ::setenv("PLOTMILL_HOME", (home.string() + "/").c_str(), 1);
    WriteFile(home / "Plotmill.ini",
              "[Defaults]\nOutDir=" + out.string() +
                  "/\nFormat=10\nExt=TIF\nDpi=" + std::to_string(state.range(0)) + "\n");
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    for (auto _ : state) {
        fs::copy_file(root.path() / "report.doc", in / "report.doc");
        if (dlg.ProcessOffice(in.string() + "/", "report.doc") != 1 ||
            !fs::exists(out / "report10.TIF")) {
            state.SkipWithError("the Office job failed");
            return;
        }
    }
    state.counters["s_per_page"] = benchmark::Counter(
        kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OfficeJobPerPage)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kSecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
