// Test support of the conversion server: a throw-away program folder with a polling and
// an output folder, a scriptable fake conversion and a small TIFF writer.
#pragma once

#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/TempFile.h"
#include "server/RasterJob.h"

namespace fs = std::filesystem;

class ServerHome {
public:
    ServerHome() {
        std::string pattern = (fs::temp_directory_path() / "server-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_root = pattern;
        fs::create_directories(Home());
        fs::create_directories(In());
        fs::create_directories(Out());
        fs::create_directories(m_root / "config");
        Save("PLOTMILL_HOME", m_oldHome);
        Save("XDG_CONFIG_HOME", m_oldConfig);
        ::setenv("PLOTMILL_HOME", (Home().string() + "/").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
    }
    ~ServerHome() {
        Restore("PLOTMILL_HOME", m_oldHome);
        Restore("XDG_CONFIG_HOME", m_oldConfig);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    ServerHome(const ServerHome&) = delete;
    ServerHome& operator=(const ServerHome&) = delete;

    fs::path Root() const { return m_root; }
    fs::path Home() const { return m_root / "home"; }
    fs::path In() const { return m_root / "in"; }
    fs::path Out() const { return m_root / "out"; }
    fs::path Ini() const { return Home() / "Plotmill.ini"; }
    fs::path LogFile() const { return Home() / "PLOTMILL.LOG"; }

    // A Plotmill.ini polling In() into Out() with extra lines for [Polling] and [Defaults].
    void WriteIni(const std::string& polling, const std::string& defaults) const {
        WriteFile(Ini(), "[Polling]\nDir=" + In().string() + "/\n" + polling +
                             "[Defaults]\nOutDir=" + Out().string() + "/\nExt=TIF\n" + defaults);
    }

    static void WriteFile(const fs::path& file, const std::string& text) {
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    static std::string ReadFile(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A file older than any settle time.
    static void WriteOld(const fs::path& file, const std::string& text) {
        WriteFile(file, text);
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }

private:
    static void Save(const char* name, std::optional<std::string>& old) {
        if (const char* v = ::getenv(name)) {
            old = v;
        }
    }
    static void Restore(const char* name, const std::optional<std::string>& old) {
        if (old) {
            ::setenv(name, old->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    fs::path m_root;
    std::optional<std::string> m_oldHome;
    std::optional<std::string> m_oldConfig;
};

// What the fake conversion answers, and what it saw.
struct FakeScript {
    bool penOk = true;
    int vectorResult = 1;
    std::string markerResult;  // with vectorResult 2
    int rasterizeResult = 0;
    int loadRasterResult = 0;
    int saveResult = 0;
    int userI[5] = {};
    double userR[5] = {};
    double ltScale = 1.0;
    double drawingW = 0.0;
    double drawingH = 0.0;
    std::function<void()> duringStep;  // called inside LoadPenFile / LoadRasterFile

    struct Call {
        std::string step;
        std::string input;
        // The result the engine writes: the name the job gave, or the result that a
        // temporary name beside it ("R.TIF.plm<process id>-xxxxxx") stands for.
        std::string output;
        std::string pen;
        RasterizeParams params;
        // Whether a file of the result's own name existed at the call.
        bool outputExisted = false;
        // Whether the engine was given a temporary name beside the result.
        bool temporary = false;
    };
    std::vector<Call> calls;
    int created = 0;
};

class FakeRasterJob : public IRasterJob {
public:
    explicit FakeRasterJob(std::shared_ptr<FakeScript> s) : m_s(std::move(s)) { ++m_s->created; }
    RasterizeParams& Params() override { return m_params; }
    void SetInputFile(const std::string& p) override { m_in = p; }
    void SetOutputFile(const std::string& p) override { m_out = p; }
    std::string GetOutputFile() const override { return m_out; }
    void SetPenFile(const std::string& p) override { m_pen = p; }
    bool LoadPenFile() override {
        Record("pen");
        if (m_s->duringStep) {
            m_s->duringStep();
        }
        return m_s->penOk;
    }
    int LoadVectorFile(int type, const std::string&) override {
        Record("vector" + std::to_string(type));
        if (m_s->vectorResult == 2) {
            m_out = m_s->markerResult;
        }
        return m_s->vectorResult;
    }
    int Rasterize() override {
        Record("rasterize");
        if (m_s->rasterizeResult == 0) {
            ServerHome::WriteFile(m_out, "result");
        }
        return m_s->rasterizeResult;
    }
    int LoadRasterFile() override {
        Record("loadraster");
        if (m_s->duringStep) {
            m_s->duringStep();
        }
        return m_s->loadRasterResult;
    }
    int SaveRasterResult() override {
        Record("save");
        if (m_s->saveResult == 0) {
            ServerHome::WriteFile(m_out, "result");
        }
        return m_s->saveResult;
    }
    CRaster* GetRaster() override { return nullptr; }
    int GetUserIntVar(int n) const override { return m_s->userI[n]; }
    double GetUserRealVar(int n) const override { return m_s->userR[n]; }
    double GetLtScale() const override { return m_s->ltScale; }
    bool GetDrawingSize(double& w, double& h) const override {
        w = m_s->drawingW;
        h = m_s->drawingH;
        return w > 0 && h > 0;
    }

private:
    void Record(const std::string& step) {
        std::string output = m_out;
        const std::size_t mark = output.rfind(".plm");
        const bool temporary =
            mark != std::string::npos &&
            platform::TempNameOwner(fs::path(output).filename().string()) == ::getpid();
        if (temporary) {
            output.resize(mark);
        }
        std::error_code ec;
        m_s->calls.push_back({step, m_in, output, m_pen, m_params,
                              !output.empty() && fs::exists(output, ec), temporary});
    }
    std::shared_ptr<FakeScript> m_s;
    RasterizeParams m_params;
    std::string m_in;
    std::string m_out;
    std::string m_pen;
};

inline RasterJobFactory FakeFactory(const std::shared_ptr<FakeScript>& s) {
    return [s]() { return std::make_unique<FakeRasterJob>(s); };
}

// A white 1-bit TIFF G4 image with a black bar, of pages pages.
inline void WriteTestTiff(const fs::path& file, int width, int height, int dpi, int pages = 1) {
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    if (tif == nullptr) {
        throw std::runtime_error("TIFFOpen failed");
    }
    std::vector<unsigned char> row(static_cast<std::size_t>((width + 7) / 8));
    for (int p = 0; p < pages; ++p) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        if (pages > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, p, pages);
        }
        for (int y = 0; y < height; ++y) {
            std::fill(row.begin(), row.end(), (y / 4) % 2 == 0 ? 0xF0 : 0x00);
            TIFFWriteScanline(tif, row.data(), static_cast<unsigned>(y), 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

inline int TiffPageCount(const fs::path& file) {
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    if (tif == nullptr) {
        return 0;
    }
    int n = 0;
    do {
        ++n;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return n;
}
