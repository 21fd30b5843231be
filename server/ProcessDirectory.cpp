// A sub-directory of the polling directory as one batch: its files are converted into an
// output sub-directory of the same name, the results optionally joined into multi-page
// files named after it, and whatever is left is moved or deleted.
#include <exception>
#include <system_error>

#include "platform/Paths.h"
#include "resources/StringTable.h"
#include "server/MainDlg.h"
#include "server/MultiPageJoin.h"

namespace fs = std::filesystem;

namespace {

// Puts the polling directory, the output directory, the sub-directory mode and the busy
// flag back however the run ends.
class SubDirRun {
public:
    SubDirRun(std::string& pollDir, std::string& outDir, int& subDirMode, int& busy,
              std::set<fs::path>& taken)
        : m_pollDir(pollDir),
          m_outDir(outDir),
          m_subDirMode(subDirMode),
          m_busy(busy),
          m_taken(taken),
          m_savedPollDir(pollDir),
          m_savedOutDir(outDir) {}
    ~SubDirRun() {
        m_pollDir = m_savedPollDir;
        m_outDir = m_savedOutDir;
        m_subDirMode = 0;
        m_busy = 0;
        m_taken.clear();
    }
    SubDirRun(const SubDirRun&) = delete;
    SubDirRun& operator=(const SubDirRun&) = delete;

    const std::string& SavedOutDir() const { return m_savedOutDir; }

private:
    std::string& m_pollDir;
    std::string& m_outDir;
    int& m_subDirMode;
    int& m_busy;
    std::set<fs::path>& m_taken;
    std::string m_savedPollDir;
    std::string m_savedOutDir;
};

}  // namespace

int CMainDlg::ProcessDirectory(const std::string& path, const std::string& name) {
    m_busy = 1;
    SubDirRun run(PollDir, m_defaults.OutDir, SubDirMode, m_busy, m_taken);
    try {
        const std::string savedOut = run.SavedOutDir().empty()
                                         ? std::string()
                                         : platform::EnsureTrailingSeparator(
                                               platform::NormalizeSeparators(run.SavedOutDir()));
        const std::string outDir = savedOut + name + "/";
        PollDir = platform::EnsureTrailingSeparator(platform::NormalizeSeparators(path));
        m_defaults.OutDir = outDir;
        SubDirMode = 1;
        m_taken.clear();
        std::error_code ec;
        fs::create_directory(platform::PathFromSetting(outDir), ec);

        bool converted = false;
        for (bool first = true; ScanAll(false) != 0; first = false) {
            converted = converted || first;
        }
        m_busy = 1;

        if (converted && ProcessDirCreateMultiPage != 0) {
            JoinPages(outDir, savedOut + name);
        }
        const fs::path dir = platform::PathFromSetting(path);
        HandleLeftovers(dir, outDir);

        const bool removed = fs::remove(dir, ec) && !ec;
        std::error_code oec;
        fs::remove(platform::PathFromSetting(outDir), oec);
        m_report.SetStatus(LoadResString(116));
        if (removed) {
            m_report.WriteLog(LoadResString(116));
        }
    } catch (const std::exception& e) {
        m_report.WriteLog("* * * ERROR * * * - The sub-directory " + path +
                          " could not be processed: " + e.what());
    }
    return 0;
}

void CMainDlg::HandleLeftovers(const fs::path& dir, const std::string& outDir) {
    for (const fs::path& file : ListFilesInOrder(dir)) {
        std::error_code ec;
        if (ProcessDirCopyFiles != 0) {
            const fs::path target = platform::PathFromSetting(outDir) / file.filename();
            if (!fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec) || ec) {
                m_report.WriteLog("* * * ERROR * * * - The file " + file.string() +
                                  " could not be moved to " + target.string() + " (" +
                                  ec.message() + "); it is left in place");
                continue;
            }
            fs::remove(file, ec);
            if (ec) {
                m_report.WriteLog("* * * ERROR * * * - The file " + file.string() +
                                  " was copied to " + target.string() +
                                  " but could not be deleted (" + ec.message() + ")");
            }
            continue;
        }
        if (fs::remove(file, ec) && !ec) {
            m_report.WriteLog("> > > > > The file " + file.string() +
                              " was left over in the sub-directory and has been deleted");
        } else {
            m_report.WriteLog("* * * ERROR * * * - The file " + file.string() +
                              " was left over but could not be deleted (" + ec.message() + ")");
        }
    }
}
