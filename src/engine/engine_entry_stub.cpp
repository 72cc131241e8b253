// TEMPORARY stand-in for the engine's entry points, so the shell can be built
// and run before the engine core exists. It unpacks the first-run archive,
// pumps the frame event and honours the exit request, and does nothing else:
// no package is mounted, no component registered, no page shown. The engine
// core replaces this file with the real entry points.
#include "engine/engine_entry.h"

#include "platform/completion_queue.h"
#include "platform/file.h"
#include "platform/hook.h"
#include "platform/log.h"
#include "platform/sys_info.h"
#include "platform/zip.h"
#include "platform/zip_extract.h"

namespace {

constexpr int kEventFrame = 13;

void DefaultExit() { Sys_Exit(); }

EngineExitHandler g_exitHandler = DefaultExit;

// Extracts every entry; true only when the archive opened and every entry
// that holds bytes was written, so a damaged archive is kept for a retry.
bool ExtractAll(const WChar* archive, const WChar* folder) {
    ZipExtract* extract = Zip_OpenForExtract(archive, folder);
    if (!extract) return false;
    bool good = true;
    int visited = 0;
    while (Zip_GotoNext(extract)) {
        ++visited;
        // Folders and empty entries are not written and are no failure.
        if (!Zip_ExtractCurrent(extract) && extract->reader->compressedSize > 0) {
            Sys_Log(kLogError, "unpacking %s failed", Zip_GetCurrentName(extract));
            good = false;
        }
    }
    // A walk that ended early met a damaged directory record.
    if (visited != unz_get_count(extract->reader)) good = false;
    Zip_CloseExtract(extract);
    return good;
}

void TruncateFile(const WChar* path) {
    FileHandle* file = File_Open(path, 1);
    if (!file) return;
    File_Truncate(file);
    File_Close(file);
}

}  // namespace

void EngineBoot(int, int) {
    const WChar* archive = u"ORBITA:\\bin.zip";
    if (!File_Exists(u"ORBITA:\\framework.dat")) {
        if (ExtractAll(archive, u"ORBITA:\\")) TruncateFile(archive);
    }
    EngineStart(u"ORBITA:\\framework\\vivozi.xml", nullptr);
}

void EngineStart(const WChar*, const WChar*) {}

int EngineTick() {
    CompletionQueue* queue = CompletionQueue_Get();
    CompletionRecord record;
    // No network manager runs yet: finished commands have nobody to go to.
    while (CompletionQueue_Pop(queue, &record)) {
    }
    Hook_DispatchEvent(kEventFrame, 0, 0);
    if (Sys_IsExitRequested()) {
        EngineStop();
        g_exitHandler();
    }
    return 0;
}

void EngineStop() {}

EngineExitHandler Engine_SetExitHandler(EngineExitHandler handler) {
    EngineExitHandler previous = g_exitHandler;
    g_exitHandler = handler ? handler : DefaultExit;
    return previous;
}
