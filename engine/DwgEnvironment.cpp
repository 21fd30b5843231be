/*
 * Starts and stops the drawing toolkit through a table of function pointers, so tests can supply
 * their own. While starting, the toolkit reads its init data back through three reader callbacks
 * that share one static read position over the module being started. Start-up runs in order:
 * reader callbacks, toolkit init, host I/O, DWG and DXF readers, then the renderer. A global
 * environment starts at static initialisation and stops in its destructor, renderer first.
 */
#include "engine/DwgEnvironment.h"

#include <cstring>

#include "dwgkit/DwgKit.h"
#include "engine/DwgHostIo.h"

namespace {

// The program's own init data: the toolkit's signature and format version.
constexpr std::uint8_t kProgramInitData[] = {'D', 'W', 'G', 'K', 'I', 'T', 1, 0};
const DwgResourceModule kProgramModule{kProgramInitData, sizeof kProgramInitData};

// The init-data reader: the module being started and the read position.
struct InitDataReader {
    const DwgResourceModule* module = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
};
// A function-local static is built on first use, so it is ready even during the global
// environment's own construction.
InitDataReader& Reader() {
    static InitDataReader r;
    return r;
}

void CloseInitData() {}

}  // namespace

DwgToolkitOps DwgToolkitOps::Real() {
    DwgToolkitOps ops{};
    ops.setInitOpen = &DwgKitSetInitOpenCallback;
    ops.setInitGetc = &DwgKitSetInitGetcCallback;
    ops.setInitRead = &DwgKitSetInitReadCallback;
    ops.setInitClose = &DwgKitSetInitCloseCallback;
    ops.init = &DwgKitInit;
    ops.installDwgReader = &DwgKitInstallDwgReader;
    ops.installDxfReader = &DwgKitInstallDxfReader;
    ops.initRender = &DwgKitInitRender;
    ops.setRenderFlag = &DwgKitSetRenderFlag;
    ops.doneRender = &DwgKitDoneRender;
    ops.done = &DwgKitDone;
    return ops;
}

int ReadInitDataOpen() {
    InitDataReader& r = Reader();
    // A null module means the program's own built-in data. A module without init data fails the
    // open.
    const DwgResourceModule* m = r.module ? r.module : &kProgramModule;
    if (!m->initData) {
        return 0;
    }
    r.data = m->initData;
    r.size = m->initSize;
    r.pos = 0;
    return 1;
}

int ReadInitDataByte() {
    InitDataReader& r = Reader();
    if (!r.data || r.pos >= r.size) {
        return -1;  // past the resource's end: no data
    }
    return r.data[r.pos++];
}

unsigned ReadInitDataBlock(void* destination, unsigned count) {
    InitDataReader& r = Reader();
    if (!r.data || !destination || r.pos >= r.size) {
        return 0;
    }
    // For example, size 10, pos 6 and count 8 copy 4 bytes and leave pos at 10, so the next call
    // returns 0.
    const std::size_t n = count < r.size - r.pos ? count : r.size - r.pos;
    std::memcpy(destination, r.data + r.pos, n);
    r.pos += n;
    return static_cast<unsigned>(n);
}

CDwgEnvironment::CDwgEnvironment(const DwgResourceModule* module, const DwgToolkitOps& ops)
    : m_ops(ops) {
    Init(module);
}

CDwgEnvironment::~CDwgEnvironment() {
    Cleanup();
}

void CDwgEnvironment::Init(const DwgResourceModule* module) {
    m_module = module;
    // The toolkit is started only once. A failed init returns before the renderer is tried and
    // leaves both flags false, so a later Init runs the whole sequence again.
    if (!m_kitStarted) {
        Reader().module = module;
        m_ops.setInitOpen(&ReadInitDataOpen);
        m_ops.setInitGetc(&ReadInitDataByte);
        m_ops.setInitRead(&ReadInitDataBlock);
        m_ops.setInitClose(&CloseInitData);
        int error = 0;
        if (!m_ops.init(nullptr, 1, &error)) {
            return;
        }
        m_kitStarted = true;
        InstallDwgHostIo();
        m_ops.installDwgReader();
        m_ops.installDxfReader();
    }
    // The renderer is retried on each Init until it starts, even when the toolkit is already
    // running.
    if (!m_rendererStarted && m_ops.initRender()) {
        m_rendererStarted = true;
        m_ops.setRenderFlag(1);
    }
}

void CDwgEnvironment::Cleanup() {
    // The renderer is stopped before the toolkit it runs on, and each flag is cleared so a second
    // Cleanup does nothing.
    if (m_rendererStarted) {
        m_ops.doneRender();
        m_rendererStarted = false;
    }
    if (m_kitStarted) {
        m_ops.done();
        m_kitStarted = false;
    }
}

namespace {
CDwgEnvironment g_dwgEnvironment;
}  // namespace

int InitDwgEnvironment(const DwgResourceModule* module) {
    // Init runs again only while the renderer is not yet running, so a started environment is
    // never re-initialised.
    if (g_dwgEnvironment.RendererStarted()) {
        return 1;
    }
    g_dwgEnvironment.Init(module);
    return g_dwgEnvironment.RendererStarted() ? 1 : 0;
}

bool DwgEnvironmentStarted() {
    return g_dwgEnvironment.KitStarted() && g_dwgEnvironment.RendererStarted();
}
