// Start and stop of the drawing toolkit for the whole process: one global environment
// started during static initialisation and stopped at exit.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the toolkit's init data (resource 101) comes from. A null module is the program's
// own, whose init data is built in.
struct DwgResourceModule {
    const std::uint8_t* initData = nullptr;  // null: the module has no resource 101
    std::size_t initSize = 0;
};

// The toolkit operations the environment calls (the real ones by default; tests put
// their own).
struct DwgToolkitOps {
    void (*setInitOpen)(int (*)());
    void (*setInitGetc)(int (*)());
    void (*setInitRead)(unsigned (*)(void*, unsigned));
    void (*setInitClose)(void (*)());
    int (*init)(const char* path, int flag, int* error);
    void (*installDwgReader)();
    void (*installDxfReader)();
    int (*initRender)();
    void (*setRenderFlag)(int);
    void (*doneRender)();
    void (*done)();
    static DwgToolkitOps Real();
};

class CDwgEnvironment {
public:
    explicit CDwgEnvironment(const DwgResourceModule* module = nullptr,
                             const DwgToolkitOps& ops = DwgToolkitOps::Real());
    ~CDwgEnvironment();
    CDwgEnvironment(const CDwgEnvironment&) = delete;
    CDwgEnvironment& operator=(const CDwgEnvironment&) = delete;

    // The start-up sequence; a second run adds only the steps that did not succeed.
    void Init(const DwgResourceModule* module);
    // Stops the renderer, then the toolkit, as far as they were started.
    void Cleanup();

    bool KitStarted() const { return m_kitStarted; }
    bool RendererStarted() const { return m_rendererStarted; }

private:
    const DwgResourceModule* m_module = nullptr;
    DwgToolkitOps m_ops;
    bool m_kitStarted = false;
    bool m_rendererStarted = false;
};

// The global environment's state, for the application's start-up check: TRUE at once when
// the renderer runs, else the start-up sequence once more.
int InitDwgEnvironment(const DwgResourceModule* module);
// Whether the global environment's toolkit and renderer are started.
bool DwgEnvironmentStarted();

// The init-data readers the toolkit calls while it starts (over the module being started).
int ReadInitDataOpen();
int ReadInitDataByte();
unsigned ReadInitDataBlock(void* destination, unsigned count);
