// System functions over bytes and texts: cache paths of resources, MD5
// digests, the XOR decoding, Base64, text lengths, GBK conversion and whole
// file copies.
#include <cstring>

#include "engine/page/page_host.h"
#include "engine/script/lua_port.h"
#include "graphics/core/app_ledger.h"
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
// Work over a page's text goes a piece of this many bytes at a time, metered
// (a multiple of 3 and of 4, so that Base64 groups never straddle pieces).
constexpr size_t kTextPiece = size_t{48} << 10;
// Room for what one piece encodes to (four characters for each three bytes)
// or decodes to.
constexpr size_t kPieceScratch = kTextPiece / 3 * 4 + 16;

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
    // Written on the stack: no copy of the page's address that the ceiling
    // could refuse, and nothing to free when the push raises the memory
    // error.
    char path[CResourcePath::kCachePathBytes];
    CResourcePath::FormatCachePath(url, PageHost_CurrentAppName(), path);
    lua_pushstring(L, path);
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
    const uint64_t refusals = AppLedger_Refusals().count;
    const int digested = Md5_File(path, digest, LuaPort_BudgetSpent);
    if (digested < 0) LuaPort_CheckBudget(L);
    if (digested > 0) {
        PushDigest(L, digest);
        return 1;
    }
    FileHandle* file = File_Open(path, 0);
    bool empty = file && File_GetSize(file) == 0;
    if (file) File_Close(file);
    // A file the page's ceiling kept from being read is no unreadable one.
    if (!empty && AppLedger_Refusals().count != refusals) return LuaPort_MemoryError(L);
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
// no bytes. A text as long as the page's memory is digested a piece at a
// time, metered.
int GetStringMD5(lua_State* L) {
    const char* text = Arg_Text(L, 1);
    const int64_t count = Str_Len(text);
    if (count == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    Md5Context context;
    Md5_Init(&context);
    for (int64_t at = 0; at < count;) {
        const int64_t piece = count - at < static_cast<int64_t>(kTextPiece)
                                  ? count - at
                                  : static_cast<int64_t>(kTextPiece);
        Md5_Update(&context, text + at, static_cast<uint64_t>(piece));
        at += piece;
        LuaPort_Work(L, static_cast<size_t>(piece));
    }
    unsigned char digest[16];
    Md5_Final(digest, &context);
    PushDigest(L, digest);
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
        LuaPort_Work(L, n);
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

// data [, length] -> Base64 text, made a piece at a time (whole groups of
// three bytes; only the last piece is padded), metered.
int Base64Encode(lua_State* L) {
    size_t size = 0;
    const char* data = Arg_Text(L, 1, &size);
    const auto length = static_cast<size_t>(TakenLength(L, 2, static_cast<int64_t>(size)));
    // Each piece's text is copied into the state's own block and freed
    // before it is added: an addition the page's ceiling refuses raises its
    // error by a long jump, which would lose a native block.
    auto* scratch = static_cast<char*>(lua_newuserdata(L, kPieceScratch));
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    for (size_t at = 0; at < length;) {
        const size_t piece = length - at < kTextPiece ? length - at : kTextPiece;
        char* text = Base64_Encode(data + at, static_cast<int64_t>(piece));
        if (!text) return luaL_error(L, "not enough memory");
        const auto made = static_cast<size_t>(Str_Len(text));
        if (made <= kPieceScratch) Mem_Copy(scratch, text, made);
        Mem_Free(text);
        if (made > kPieceScratch) return luaL_error(L, "not enough memory");
        luaL_addlstring(&out, scratch, made);
        at += piece;
        LuaPort_Work(L, 2 * piece);
    }
    luaL_pushresult(&out);
    return 1;
}

// text [, length] -> decoded bytes, a piece of whole groups of four at a
// time, metered. "=" counts as padding only in the text's last group: in a
// piece's last group that is not the text's it decodes as any character
// outside the alphabet does (as "A").
int Base64Decode(lua_State* L) {
    size_t size = 0;
    const char* text = Arg_Text(L, 1, &size);
    const auto length = static_cast<size_t>(TakenLength(L, 2, static_cast<int64_t>(size)));
    // A copy of a piece whose last group is not the text's, made before the
    // buffer takes its place on the stack.
    auto* inner = static_cast<char*>(lua_newuserdata(L, kTextPiece));
    // What a piece decodes to, in the state's own block (as Base64Encode).
    auto* scratch = static_cast<char*>(lua_newuserdata(L, kPieceScratch));
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    for (size_t at = 0; at < length;) {
        // The text's last group is its last whole one: characters after it
        // that make no group go with it.
        const bool last = length - at < kTextPiece + 4;
        const size_t piece = last ? length - at : kTextPiece;
        const char* from = text + at;
        if (!last) {
            Mem_Copy(inner, from, piece);
            for (size_t i = piece - 2; i < piece; ++i)
                if (inner[i] == '=') inner[i] = 'A';
            from = inner;
        }
        int64_t decoded = 0;
        unsigned char* bytes = Base64_Decode(from, static_cast<int64_t>(piece), &decoded);
        if (!bytes) return luaL_error(L, "not enough memory");
        const auto made = static_cast<size_t>(decoded);
        if (made <= kPieceScratch) Mem_Copy(scratch, bytes, made);
        Mem_Free(bytes);
        if (made > kPieceScratch) return luaL_error(L, "not enough memory");
        luaL_addlstring(&out, scratch, made);
        at += piece;
        LuaPort_Work(L, 2 * piece);
    }
    luaL_pushresult(&out);
    return 1;
}

// A byte that continues a UTF-8 character.
bool Continues(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// text -> the number of UTF-16 units it converts to (up to its first 0),
// counted a piece at a time, metered. A piece never ends inside a character:
// a character is at most three bytes, so a piece that would end before a
// continuing byte takes up to two more.
int GetStringLen(lua_State* L) {
    size_t size = 0;
    const char* text = Arg_Text(L, 1, &size);
    int64_t units = 0;
    for (size_t at = 0; at < size;) {
        size_t piece = size - at < kTextPiece ? size - at : kTextPiece;
        for (int more = 0; more < 2 && at + piece < size && Continues(text[at + piece]); ++more)
            ++piece;
        units += Str_Utf8ToWBuf(text + at, static_cast<int64_t>(piece), nullptr, 0);
        if (std::memchr(text + at, 0, piece)) break;
        at += piece;
        LuaPort_Work(L, piece);
    }
    lua_pushinteger(L, static_cast<lua_Integer>(units));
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
