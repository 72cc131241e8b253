// System functions over bytes and texts: cache paths of resources, MD5
// digests, the XOR decoding, Base64, text lengths, GBK conversion and whole
// file copies.
#include "engine/page/page_host.h"
#include "engine/script/lua_port.h"
#include "graphics/pixmap/resource_path.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/protected_path.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"
#include "platform/text/base64.h"
#include "platform/text/gbk.h"
#include "platform/text/md5.h"
#include "platform/text/str.h"
#include "script_api/system/system_file_functions.h"

namespace systemfile {

namespace {

constexpr int64_t kMd5PathUnits = 256;
constexpr int64_t kLengthPathUnits = 513;

void PushDigest(lua_State* L, const unsigned char digest[16]) {
    char hex[33];
    Str_HexEncode(digest, 16, hex);
    hex[32] = 0;
    lua_pushstring(L, hex);
}

// The byte count a length argument at n selects from size bytes: all of them
// without one or for one of 0 or less, never more than there are.
int64_t TakenLength(lua_State* L, int n, int64_t size) {
    int64_t asked = Arg_OptInteger(L, n, 0);
    return asked > 0 && asked < size ? asked : size;
}

}  // namespace

bool ArgPath(lua_State* L, int n, WChar* buffer, int64_t capacity) {
    return Binding_ToWide(Arg_Text(L, n), buffer, capacity);
}

// url -> the resource's cache path for the current application
int GetLocalFilename(lua_State* L) {
    const char* url = Arg_Text(L, 1);
    CResourcePath resource(url, PageHost_CurrentAppName());
    const char* path = resource.GetCachePath();
    lua_pushstring(L, path ? path : "");
    return 1;
}

// prefix: only its byte length is kept
int SetPreResourceUrl(lua_State* L) {
    size_t length = 0;
    Arg_Text(L, 1, &length);
    CResourcePath::SetPrefixLength(static_cast<int64_t>(length));
    return 0;
}

// path -> 32 hex digits; the digest of no bytes for an empty file, the
// empty text for one that cannot be read
int GetFileMD5(lua_State* L) {
    WChar path[kMd5PathUnits];
    unsigned char digest[16];
    if (!ArgPath(L, 1, path, kMd5PathUnits)) {
        lua_pushliteral(L, "");
        return 1;
    }
    // A long file is digested within the frame's time budget or not at all.
    const int digested = Md5_File(path, digest, LuaPort_BudgetSpent);
    if (digested < 0) LuaPort_CheckBudget(L);
    if (digested > 0) {
        PushDigest(L, digest);
        return 1;
    }
    FileHandle* file = File_Open(path, 0);
    bool empty = file && File_GetSize(file) == 0;
    if (file) File_Close(file);
    if (empty) {
        Md5Context context;
        Md5_Init(&context);
        Md5_Final(digest, &context);
        PushDigest(L, digest);
    } else {
        lua_pushliteral(L, "");
    }
    return 1;
}

// text -> 32 hex digits of its bytes before the first 0; the empty text for
// no bytes
int GetStringMD5(lua_State* L) {
    const char* text = Arg_Text(L, 1);
    unsigned char digest[16];
    if (Md5_Buffer(text, Str_Len(text), digest)) {
        PushDigest(L, digest);
    } else {
        lua_pushliteral(L, "");
    }
    return 1;
}

// data, key -> data XOR the repeated key (its bytes before the first 0)
int DecodeString(lua_State* L) {
    size_t length = 0;
    const char* data = Arg_Text(L, 1, &length);
    const char* key = Arg_Text(L, 2);
    int64_t keyLength = Str_Len(key);
    if (keyLength == 0) {
        lua_pushlstring(L, data, length);
        return 1;
    }
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    size_t done = 0;
    int64_t k = 0;
    while (done < length) {
        char* chunk = luaL_prepbuffer(&out);
        size_t n = length - done < LUAL_BUFFERSIZE ? length - done : LUAL_BUFFERSIZE;
        for (size_t i = 0; i < n; ++i) {
            chunk[i] = static_cast<char>(data[done + i] ^ key[k]);
            if (++k == keyLength) k = 0;
        }
        luaL_addsize(&out, n);
        done += n;
    }
    luaL_pushresult(&out);
    return 1;
}

// path -> size; 0 when it does not open, -1 when its size cannot be read
int GetFileLength(lua_State* L) {
    WChar path[kLengthPathUnits];
    FileHandle* file = ArgPath(L, 1, path, kLengthPathUnits) ? File_Open(path, 0) : nullptr;
    int64_t size = 0;
    if (file) {
        size = File_GetSize(file);
        if (size < 0) size = -1;
        File_Close(file);
    }
    lua_pushnumber(L, static_cast<lua_Number>(size));
    return 1;
}

// data [, length] -> Base64 text
int Base64Encode(lua_State* L) {
    size_t size = 0;
    const char* data = Arg_Text(L, 1, &size);
    int64_t length = TakenLength(L, 2, static_cast<int64_t>(size));
    Push_BuiltText(L, length > 0 ? Base64_Encode(data, length) : nullptr);
    return 1;
}

// text [, length] -> decoded bytes
int Base64Decode(lua_State* L) {
    size_t size = 0;
    const char* text = Arg_Text(L, 1, &size);
    int64_t length = TakenLength(L, 2, static_cast<int64_t>(size));
    int64_t decoded = 0;
    unsigned char* bytes = length > 0 ? Base64_Decode(text, length, &decoded) : nullptr;
    Push_BuiltText(L, reinterpret_cast<char*>(bytes), bytes ? static_cast<size_t>(decoded) : 0);
    return 1;
}

// text -> the number of UTF-16 units it converts to
int GetStringLen(lua_State* L) {
    size_t size = 0;
    const char* text = Arg_Text(L, 1, &size);
    lua_pushinteger(L, static_cast<lua_Integer>(
                           Str_Utf8ToWBuf(text, static_cast<int64_t>(size), nullptr, 0)));
    return 1;
}

// source charset, target charset, path -> text or nil, length. Only "GBK"
// to "UTF-8" converts.
int ConvertCharSet(lua_State* L) {
    const char* source = Arg_Text(L, 1);
    const char* target = Arg_Text(L, 2);
    WChar path[kBindingPathUnits];
    bool fits = ArgPath(L, 3, path, kBindingPathUnits);
    char* text = nullptr;
    int64_t length = 0;
    if (fits && Str_Cmp(source, "GBK") == 0 && Str_Cmp(target, "UTF-8") == 0)
        File_ConvertGbkToUtf8(target, source, path, &length, &text);
    if (text) {
        Push_BuiltText(L, text, static_cast<size_t>(length));
    } else {
        lua_pushnil(L);
        length = 0;
    }
    lua_pushinteger(L, static_cast<lua_Integer>(length));
    return 2;
}

// source, target -> boolean. The source's content (a file container
// removed) replaces the target whole; a failed write keeps the old target.
int GetPipeData(lua_State* L) {
    WChar source[kLengthPathUnits], target[kLengthPathUnits];
    bool fits = ArgPath(L, 1, source, kLengthPathUnits) && ArgPath(L, 2, target, kLengthPathUnits);
    WChar real[kVfsPathUnits];
    if (!fits || !ProtectedPath_ResolveForPageWrite(target, real, kVfsPathUnits)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    char* data = nullptr;
    int64_t length = File_ReadAllBounded(source, kFileReadAllBytes, &data, LuaPort_BudgetSpent);
    if (length == kFileReadTooLong)
        luaL_error(L, "GetPipeData: the file is longer than %d MB",
                   static_cast<int>(kFileReadAllBytes >> 20));
    if (length == kFileReadStopped) LuaPort_CheckBudget(L);
    bool written = false;
    StdReplace replace;
    if (length > 0 && StdFile_BeginReplace(&replace, real, true)) {
        if (StdFile_Write(replace.stream, data, length) == length) {
            written = StdFile_CommitReplace(&replace) == 1;
        } else {
            StdFile_AbortReplace(&replace);
        }
    }
    Mem_Free(data);
    lua_pushboolean(L, written);
    return 1;
}

}  // namespace systemfile
