// The camera module: the shell's camera and photo album. A picture taken or
// picked reaches callback(path, format name) when the page that asked is
// still open. One request at a time: a new one replaces the pending one.
#include <string>

#include "engine/script/script.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/port/port_fixed.h"
#include "platform/port/port_request.h"
#include "platform/port/port_services.h"
#include "platform/text/str.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/binding/script_target.h"

namespace {

constexpr int64_t kSavePathUnits = 512;

CameraRequest* g_request = nullptr;
ScriptTarget* g_target = nullptr;

void Drop() {
    if (g_request) Camera_Free(g_request);
    ScriptTarget_Free(g_target);
    g_request = nullptr;
    g_target = nullptr;
}

// "PNG" 0, "JPG" 1, "BMP" 2, "STREAM" 3 (ASCII case ignored); else 0.
int64_t FormatIndex(const char* format) {
    static const char* const kNames[] = {"PNG", "JPG", "BMP", "STREAM"};
    for (int64_t i = 0; i < 4; ++i)
        if (Str_ICmp(format, kNames[i]) == 0) return i;
    return 0;
}

const char* FormatName(int64_t index) {
    switch (index) {
        case 1:
            return "JPG";
        case 2:
            return "BMP";
        default:
            return "PNG";
    }
}

void OnPicture(CameraRequest* request, void* user, const CameraResult* result, int64_t) {
    if (request != g_request || user != g_target || !result) return;
    if (CScript* host = ScriptTarget_Host(g_target)) {
        MemPtr<char> folder(WStr_ToUtf8Dup(result->first ? result->first : u""));
        MemPtr<char> file(WStr_ToUtf8Dup(result->second ? result->second : u""));
        std::string path = std::string(folder ? folder.get() : "") + (file ? file.get() : "");
        host->CallFunction_StringString(g_target->callback, path.c_str(),
                                        FormatName(request->flags));
    }
    if (request == g_request) Drop();  // the callback may have asked again
    if (CEngineState* engine = CEngineState::PeekInstance()) engine->RequestFullRepaint();
}

// Starts a camera (album false) or album request; its answer, or -1 when the
// request could not be made.
int Start(lua_State* L, bool album) {
    const char* callback = Arg_Text(L, 1);
    const char* folder = Arg_OptText(L, 2, "");
    const char* format = Arg_OptText(L, 3, "PNG");
    int64_t count = album ? Arg_OptInteger(L, 4, 9) : 0;
    WChar wideFolder[kCameraFolderUnits];
    if (!Binding_ToWide(folder, wideFolder, kCameraFolderUnits)) return 0;
    ScriptTarget* target = ScriptTarget_New(L, callback);
    if (!target) return 0;
    Drop();
    g_target = target;
    CameraDescriptor descriptor{wideFolder[0] ? wideFolder : nullptr, FormatIndex(format), target,
                                OnPicture, count};
    if (album) {
        g_request = Album_Open(&descriptor);
        if (!g_request) Drop();
        return g_request ? 1 : 0;
    }
    g_request = Camera_Begin(&descriptor);
    if (!g_request || !Camera_Open(g_request)) {
        Drop();
        return 0;
    }
    return 1;
}

// callback name [, folder [, format]] -> -1 no camera, 1 opened, 0 otherwise
int OpenCameraDialog(lua_State* L) {
    if (!Camera_IsSupported()) {
        Arg_Text(L, 1);
        lua_pushinteger(L, -1);
        return 1;
    }
    lua_pushinteger(L, Start(L, false));
    return 1;
}

// callback name [, folder [, format [, count = 9]]] -> 1
int OpenAlbumDialog(lua_State* L) {
    Start(L, true);
    lua_pushinteger(L, 1);
    return 1;
}

int SavePhotoToAlbum(lua_State* L) {
    WChar path[kSavePathUnits];
    if (!Binding_ToWide(Arg_Text(L, 1), path, kSavePathUnits)) {
        lua_pushinteger(L, 0);
        return 1;
    }
    lua_pushinteger(L, Album_SavePhoto(path));
    return 1;
}

const ScriptFunction kFunctions[] = {
    {"OpenCameraDialog", OpenCameraDialog},
    {"OpenAlbumDialog", OpenAlbumDialog},
    {"SavePhotoToAlbum", SavePhotoToAlbum},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

void Exit() {
    Drop();
}

}  // namespace

const ScriptModule kCameraModule = {"camera", Open, nullptr, Exit};
