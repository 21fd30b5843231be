// Sub-directories of the polling folder processed as one batch: the pages joined into
// N.E, N01.E, ... (read back by tiffinfo and pdfinfo), leftovers moved or deleted, nested
// folders, stale joined files, and the polling settings put back after every run.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "platform/ChildProcess.h"
#include "server/MainDlg.h"
#include "server/MultiPageJoin.h"
#include "server/PdfWriter.h"
#include "tests/server/ServerTestSupport.h"

namespace {

const auto kOld = std::chrono::hours(1);

void MakeOld(const fs::path& p) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - kOld);
}

// A sub-directory of the polling folder with count one-page TIFF files P01.TIF, ...
fs::path MakeSubDir(const fs::path& in, const std::string& name, int count) {
    const fs::path dir = in / name;
    fs::create_directories(dir);
    for (int i = 1; i <= count; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "P%02d.TIF", i);
        WriteTestTiff(dir / file, 64 + i, 40, 200);
        MakeOld(dir / file);
    }
    MakeOld(dir);
    return dir;
}

std::string RunTool(const std::vector<std::string>& args) {
    const std::string out = (fs::temp_directory_path() / "subdir-tool-XXXXXX").string();
    std::string cmd;
    for (const std::string& a : args) {
        cmd += "'" + a + "' ";
    }
    std::string text;
    if (FILE* p = ::popen((cmd + "2>/dev/null").c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
            text.append(buf, n);
        }
        ::pclose(p);
    }
    return text;
}

// Pages as libtiff's tiffinfo counts them (0 when it cannot read the file).
int TiffinfoPages(const fs::path& file) {
    const std::string text = RunTool({"tiffinfo", file.string()});
    int n = 0;
    for (std::size_t at = 0; (at = text.find("TIFF Directory at offset", at)) != std::string::npos;
         ++at) {
        ++n;
    }
    return n;
}

struct SubDirFixture : ::testing::Test {
    ServerHome home;

    void SetUp() override {
        if (!fs::exists("/usr/bin/tiffinfo")) {
            GTEST_SKIP() << "libtiff's tiffinfo is not installed";
        }
    }
    void Ini(const std::string& polling, const std::string& defaults = "Format=10\nExt=TIF\n") {
        ServerHome::WriteFile(home.Ini(), "[Polling]\nDir=" + home.In().string() +
                                              "/\nProcessDir=1\n" + polling +
                                              "[Defaults]\nOutDir=" + home.Out().string() +
                                              "/\nSleepPDF=0\n" + defaults);
    }
    std::string Log() const { return ServerHome::ReadFile(home.LogFile()); }
    static void ExpectRestored(CMainDlg& dlg, const ServerHome& home) {
        EXPECT_EQ(dlg.PollDir, home.In().string() + "/");
        EXPECT_EQ(dlg.Defaults().OutDir, home.Out().string() + "/");
        EXPECT_FALSE(dlg.InSubDirectory());
        EXPECT_FALSE(dlg.IsBusy());
    }
};

TEST(JoinedNames, FirstHasNoNumberThenTwoDigits) {
    EXPECT_EQ(JoinedFileName("/o/N", 0, "TIF"), "/o/N.TIF");
    EXPECT_EQ(JoinedFileName("/o/N", 1, "TIF"), "/o/N01.TIF");
    EXPECT_EQ(JoinedFileName("/o/N", 12, "PDF"), "/o/N12.PDF");
    EXPECT_EQ(JoinedFileName("/o/N", 123, "TIF"), "/o/N123.TIF");
}

TEST_F(SubDirFixture, PagesAreJoinedInGroupsOfMaxPages) {
    struct Case {
        int pages;
        int maxPages;
        std::vector<int> joined;  // pages of N.TIF, N01.TIF, ...
    };
    const Case cases[] = {
        {25, 10, {10, 10, 5}},
        {10, 10, {10}},
        {11, 10, {10, 1}},
        {2, 0, {1, 1}},  // MaxPages below 1 is taken as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, MaxPages " + std::to_string(c.maxPages));
        fs::remove_all(home.Out());
        fs::create_directories(home.Out());
        Ini("ProcessDirCreateMultiPage=1\nMaxPages=" + std::to_string(c.maxPages) + "\n");
        const fs::path sub = MakeSubDir(home.In(), "DRAWINGS", c.pages);
        CMainDlg dlg;
        dlg.StepPauseMs = 0;
        EXPECT_EQ(dlg.ScanAll(true), 0);
        ExpectRestored(dlg, home);
        for (std::size_t i = 0; i < c.joined.size(); ++i) {
            const fs::path file =
                home.Out() / JoinedFileName("DRAWINGS", static_cast<int>(i), "TIF");
            EXPECT_EQ(TiffinfoPages(file), c.joined[i]) << file;
        }
        EXPECT_FALSE(fs::exists(home.Out() / JoinedFileName("DRAWINGS", c.joined.size(), "TIF")));
        EXPECT_FALSE(fs::exists(sub));
        EXPECT_FALSE(fs::exists(home.Out() / "DRAWINGS"));
        EXPECT_NE(Log().find("Joing the pages in a multipage file to: " +
                             (home.Out() / "DRAWINGS.TIF").string()),
                  std::string::npos);
        EXPECT_NE(Log().find("\nCompleted!"), std::string::npos);
    }
}

TEST_F(SubDirFixture, PagesFollowTheirNameOrderAndAStaleNumberedFileIsReplaced) {
    Ini("ProcessDirCreateMultiPage=1\nMaxPages=10\n");
    WriteTestTiff(home.Out() / "N01.TIF", 50, 50, 200, 7);
    WriteTestTiff(home.Out() / "N.TIF", 50, 50, 200, 3);
    MakeSubDir(home.In(), "N", 13);
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    dlg.ScanAll(true);
    EXPECT_EQ(TiffinfoPages(home.Out() / "N.TIF"), 10);
    EXPECT_EQ(TiffinfoPages(home.Out() / "N01.TIF"), 3);
    // P01 is 65 pixels wide, P11 75: the second file starts with the eleventh page.
    const std::string info = RunTool({"tiffinfo", (home.Out() / "N01.TIF").string()});
    EXPECT_NE(info.find("Image Width: 75 "), std::string::npos) << info;
    const std::string first = RunTool({"tiffinfo", (home.Out() / "N.TIF").string()});
    EXPECT_EQ(first.find("Image Width: 50 "), std::string::npos);
    EXPECT_LT(first.find("Image Width: 65 "), first.find("Image Width: 66 "));
}

TEST_F(SubDirFixture, PdfPagesBecomeOnePdfFile) {
    if (!fs::exists("/usr/bin/pdfinfo")) {
        GTEST_SKIP() << "poppler's pdfinfo is not installed";
    }
    Ini("ProcessDirCreateMultiPage=1\nMaxPages=10\n", "Format=59\nExt=PDF\n");
    const fs::path sub = MakeSubDir(home.In(), "SET", 3);
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    dlg.ScanAll(true);
    ExpectRestored(dlg, home);
    const std::string info = RunTool({"pdfinfo", (home.Out() / "SET.PDF").string()});
    const std::size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info << Log();
    EXPECT_EQ(std::atoi(info.c_str() + at + 6), 3) << info;
    EXPECT_FALSE(fs::exists(home.Out() / "SET01.PDF"));
    EXPECT_FALSE(fs::exists(home.Out() / "SET"));  // the page files are gone
    EXPECT_FALSE(fs::exists(sub));
}

TEST_F(SubDirFixture, AParameterFileWithoutOutFileWritesIntoTheOutputSubDirectory) {
    // Its result is named after it there, and joined with the other pages when asked; the
    // image it names lies elsewhere and stays.
    const fs::path image = home.Root() / "EXTRA.TIF";
    WriteTestTiff(image, 90, 40, 200);
    for (int join : {0, 1}) {
        SCOPED_TRACE("ProcessDirCreateMultiPage=" + std::to_string(join));
        fs::remove_all(home.Out());
        fs::create_directories(home.Out());
        Ini("ProcessDirCreateMultiPage=" + std::to_string(join) + "\nMaxPages=10\n");
        const fs::path sub = MakeSubDir(home.In(), "SET", 2);
        ServerHome::WriteOld(sub / "Z.PAR",
                             "[Work]\nRasterInput=1\nInFile=" + image.string() + "\n");
        MakeOld(sub);
        CMainDlg dlg;
        dlg.StepPauseMs = 0;
        dlg.ScanAll(true);
        ExpectRestored(dlg, home);
        EXPECT_FALSE(fs::exists(sub));
        EXPECT_TRUE(fs::exists(image));
        if (join == 1) {
            EXPECT_EQ(TiffinfoPages(home.Out() / "SET.TIF"), 3) << Log();
            const std::string info = RunTool({"tiffinfo", (home.Out() / "SET.TIF").string()});
            EXPECT_NE(info.find("Image Width: 90 "), std::string::npos) << info;
        } else {
            EXPECT_EQ(TiffinfoPages(home.Out() / "SET" / "Z.TIF"), 1) << Log();
            EXPECT_EQ(TiffinfoPages(home.Out() / "SET" / "P01.TIF"), 1);
        }
    }
}

TEST_F(SubDirFixture, LeftoversAreMovedWithTheCopySettingElseDeletedAndNamed) {
    for (int copy : {0, 1}) {
        SCOPED_TRACE("ProcessDirCopyFiles=" + std::to_string(copy));
        fs::remove_all(home.Out());
        fs::create_directories(home.Out());
        Ini("ProcessDirCopyFiles=" + std::to_string(copy) + "\n");
        const fs::path sub = MakeSubDir(home.In(), "JOB", 2);
        ServerHome::WriteOld(sub / "BAD.TIF", "this is no image");
        ServerHome::WriteOld(sub / "notes.txt", "read me");
        ServerHome::WriteOld(sub / "EMPTY.TIF", "");
        MakeOld(sub);
        const std::size_t logStart = Log().size();
        CMainDlg dlg;
        dlg.StepPauseMs = 0;
        dlg.ScanAll(true);
        ExpectRestored(dlg, home);
        EXPECT_FALSE(fs::exists(sub));
        // Without joining the results stay in the output sub-directory.
        EXPECT_EQ(TiffinfoPages(home.Out() / "JOB" / "P01.TIF"), 1);
        EXPECT_EQ(TiffinfoPages(home.Out() / "JOB" / "P02.TIF"), 1);
        const std::string log = Log().substr(logStart);
        for (const char* name : {"BAD.TIF.ERR", "notes.txt", "EMPTY.TIF"}) {
            EXPECT_EQ(fs::exists(home.Out() / "JOB" / name), copy == 1) << name;
            const bool named = log.find((sub / name).string() +
                                        " was left over in the sub-directory and has been "
                                        "deleted") != std::string::npos;
            EXPECT_EQ(named, copy == 0) << name << "\n" << log;
        }
        if (copy == 1) {
            EXPECT_EQ(ServerHome::ReadFile(home.Out() / "JOB" / "notes.txt"), "read me");
        }
    }
}

TEST_F(SubDirFixture, NestedFolderIsLeftAndKeepsItsParent) {
    Ini("ProcessDirCreateMultiPage=1\n");
    const fs::path sub = MakeSubDir(home.In(), "OUTER", 2);
    const fs::path inner = MakeSubDir(sub, "INNER", 1);
    MakeOld(sub);
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    dlg.ScanAll(true);
    ExpectRestored(dlg, home);
    EXPECT_EQ(TiffinfoPages(home.Out() / "OUTER.TIF"), 2);
    EXPECT_FALSE(fs::exists(sub / "P01.TIF"));
    EXPECT_TRUE(fs::exists(inner / "P01.TIF"));
    EXPECT_FALSE(fs::exists(home.Out() / "OUTER"));
    EXPECT_FALSE(fs::exists(home.Out() / "INNER.TIF"));
    // A later pass finds only the nested folder: nothing is converted or joined.
    const std::string before = Log();
    dlg.ScanAll(true);
    ExpectRestored(dlg, home);
    EXPECT_EQ(Log(), before);
    EXPECT_TRUE(fs::exists(inner / "P01.TIF"));
    EXPECT_EQ(TiffinfoPages(home.Out() / "OUTER.TIF"), 2);
}

TEST_F(SubDirFixture, AFailedJoinKeepsItsPagesAndSaysSo) {
    Ini("ProcessDirCreateMultiPage=1\nMaxPages=2\n");
    // The first joined file's name is taken by a folder that cannot be deleted.
    fs::create_directories(home.Out() / "N.TIF" / "keep");
    const fs::path sub = MakeSubDir(home.In(), "N", 3);
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    dlg.ScanAll(true);
    ExpectRestored(dlg, home);
    // Pages 1 and 2 are kept, page 3 went into N01.TIF.
    EXPECT_TRUE(fs::exists(home.Out() / "N" / "P01.TIF"));
    EXPECT_TRUE(fs::exists(home.Out() / "N" / "P02.TIF"));
    EXPECT_FALSE(fs::exists(home.Out() / "N" / "P03.TIF"));
    EXPECT_EQ(TiffinfoPages(home.Out() / "N01.TIF"), 1);
    EXPECT_NE(Log().find("2 pages were not joined; they are kept in " +
                         (home.Out() / "N").string() + "/"),
              std::string::npos)
        << Log();
    EXPECT_FALSE(fs::exists(sub));
}

TEST_F(SubDirFixture, AFailedPdfJoinKeepsItsPages) {
    Ini("ProcessDirCreateMultiPage=1\nMaxPages=10\n", "Format=59\nExt=PDF\n");
    const fs::path sub = MakeSubDir(home.In(), "SET", 3);
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    dlg.PdfWriterFactory = []() {
        // every run fails
        return std::make_unique<CPdfWriter>(
            [](const std::vector<PdfPageFile>&, const fs::path&, const PdfProgress&,
               std::string& error) {
                error = "the disk is full";
                return false;
            },
            nullptr);
    };
    dlg.ScanAll(true);
    ExpectRestored(dlg, home);
    EXPECT_FALSE(fs::exists(home.Out() / "SET.PDF"));
    for (const char* page : {"P01.PDF", "P02.PDF", "P03.PDF"}) {
        EXPECT_TRUE(fs::exists(home.Out() / "SET" / page)) << page;
    }
    EXPECT_NE(Log().find("The pages could not be joined into " + (home.Out() / "SET.PDF").string()),
              std::string::npos)
        << Log();
    EXPECT_FALSE(fs::exists(sub));
}

TEST_F(SubDirFixture, SettingsArePutBackWhenAJobThrows) {
    Ini("ProcessDirCreateMultiPage=1\n");
    const fs::path sub = MakeSubDir(home.In(), "N", 2);
    auto script = std::make_shared<FakeScript>();
    script->duringStep = []() { throw std::runtime_error("disk on fire"); };
    CMainDlg dlg(FakeFactory(script));
    dlg.StepPauseMs = 0;
    EXPECT_EQ(dlg.ProcessDirectory(sub.string(), "N"), 0);
    ExpectRestored(dlg, home);
    EXPECT_NE(Log().find("* * * ERROR * * * - The sub-directory " + sub.string() +
                         " could not be processed: disk on fire"),
              std::string::npos);
    // Nothing was deleted: the run stopped before the leftovers.
    EXPECT_TRUE(fs::exists(sub / "P01.TIF"));
    EXPECT_TRUE(fs::exists(sub / "P02.TIF"));
}

TEST_F(SubDirFixture, TheSettingsStayAsTheyAreWhileItsJobsRun) {
    // The jobs of a sub-directory write into its output sub-directory; the polling directory
    // and the output folder of the settings are left as they are, even while a job runs.
    Ini("");
    const fs::path sub = MakeSubDir(home.In(), "N", 2);
    auto script = std::make_shared<FakeScript>();
    CMainDlg dlg(FakeFactory(script));
    dlg.StepPauseMs = 0;
    std::vector<std::string> seen;
    script->duringStep = [&]() {
        seen.push_back(dlg.PollDir + "|" + dlg.Defaults().OutDir + "|" +
                       (dlg.InSubDirectory() ? "sub" : "-"));
    };
    EXPECT_EQ(dlg.ProcessDirectory(sub.string(), "N"), 0);
    ExpectRestored(dlg, home);
    const std::string settings = home.In().string() + "/|" + home.Out().string() + "/|sub";
    EXPECT_EQ(seen, (std::vector<std::string>{settings, settings}));
    std::vector<std::string> saved;
    for (const FakeScript::Call& call : script->calls) {
        if (call.step == "save") {
            saved.push_back(call.output);
        }
    }
    EXPECT_EQ(saved, (std::vector<std::string>{(home.Out() / "N" / "P01.TIF").string(),
                                               (home.Out() / "N" / "P02.TIF").string()}));
    EXPECT_FALSE(fs::exists(sub));
}

TEST_F(SubDirFixture, AFolderStillBeingFilledWaitsAndTheOutputFolderIsNeverInput) {
    ServerHome::WriteFile(home.Ini(), "[Polling]\nDir=" + home.In().string() +
                                          "/\nProcessDir=1\n[Defaults]\nOutDir=" +
                                          home.In().string() + "/OUT/\nExt=TIF\nFormat=10\n");
    fs::create_directories(home.In() / "OUT");
    WriteTestTiff(home.In() / "OUT" / "R.TIF", 64, 40, 200);
    MakeOld(home.In() / "OUT" / "R.TIF");
    MakeOld(home.In() / "OUT");
    const fs::path sub = home.In() / "FRESH";
    fs::create_directories(sub);
    WriteTestTiff(sub / "P01.TIF", 64, 40, 200);  // just written
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    dlg.SettleSeconds = 3600;
    dlg.ScanAll(true);
    EXPECT_TRUE(fs::exists(sub / "P01.TIF"));              // first look: it may still grow
    EXPECT_TRUE(fs::exists(home.In() / "OUT" / "R.TIF"));  // never taken
    dlg.ScanAll(true);                                     // unchanged since: taken
    EXPECT_FALSE(fs::exists(sub));
    EXPECT_TRUE(fs::exists(home.In() / "OUT" / "FRESH" / "P01.TIF"));
    EXPECT_TRUE(fs::exists(home.In() / "OUT" / "R.TIF"));
}

}  // namespace
