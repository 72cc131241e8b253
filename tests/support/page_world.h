#pragma once
// Everything a page needs to load in a test: a temporary application root,
// the component system with the stand-in network and the engine's page
// observers, an engine state with a screen and a navigation, the script
// host, the element classes in the tag registry, and the bridges between
// elements, scripts and the page runtime. Undone in reverse on destruction.
#include <string>

#include "support/fake_http_pipe.h"
#include "support/vfs_root.h"

class CBaseSprite;
class CEngineState;
class CNavigation;
class CScript;

namespace testsupport {

class PageWorld : public VfsRoot {
public:
    // The screen is width x height pixels without status bar.
    explicit PageWorld(int64_t width = 720, int64_t height = 1280);
    ~PageWorld();

    CEngineState* engine() const { return engine_; }
    CNavigation* navigation() const { return navigation_; }
    FakeHttpPipe& pipe() { return *pipe_; }

    // Delivers network answers until none is left (each may start more).
    void PumpAll();
    // One frame of the script host: the delete list is emptied.
    void Tick();

    // A global of the page's script state as text ("<nil>" when unset,
    // "<none>" without a host).
    static std::string Global(CScript* host, const char* name);
    static std::string Global(CBaseSprite* page, const char* name);

private:
    CEngineState* engine_ = nullptr;
    CNavigation* navigation_ = nullptr;
    FakeHttpPipe* pipe_ = nullptr;
};

// A page root a test loaded, deleted with the object.
struct OwnedPage {
    OwnedPage() = default;
    ~OwnedPage();
    OwnedPage(const OwnedPage&) = delete;
    OwnedPage& operator=(const OwnedPage&) = delete;
    CBaseSprite* root = nullptr;
};

// The names of an element's children ("?" for an unnamed one).
std::string ChildNames(CBaseSprite* parent);

}  // namespace testsupport
