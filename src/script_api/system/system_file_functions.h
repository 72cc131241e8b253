#pragma once
// The system module's file-side functions: cache paths of resources,
// digests and encodings, folders and listings, zip extraction, mounted
// packages, pictures scaled to files, charset conversion and file copies.
// Every path is a virtual path resolved inside the application root; every
// file or folder a page changes is first asked of
// ProtectedPath_ResolveForPageWrite.
#include "script_api/binding/binding.h"

namespace systemfile {

// ---- Digests, encodings and texts (system_encoding.cpp) ----
int GetLocalFilename(lua_State* L);
int SetPreResourceUrl(lua_State* L);
int GetFileMD5(lua_State* L);
int GetStringMD5(lua_State* L);
int DecodeString(lua_State* L);
int GetFileLength(lua_State* L);
int Base64Encode(lua_State* L);
int Base64Decode(lua_State* L);
int GetStringLen(lua_State* L);
int ConvertCharSet(lua_State* L);
int GetPipeData(lua_State* L);

// ---- Folders (system_folders.cpp) ----
int OpenDirectory(lua_State* L);
int GetModuleFolder(lua_State* L);
int GetDefaultFolder(lua_State* L);
int Makefolder(lua_State* L);
int Deletefolder(lua_State* L);
int GetFlashCardName(lua_State* L);
int GetDiskFreeSpaceEx(lua_State* L);

// ---- Zip archives and mounted packages (system_zip.cpp) ----
int BeginUnzip(lua_State* L);
int GoToUnzipNextFile(lua_State* L);
int GetUnzipCurFileName(lua_State* L);
int ProcessUnzip(lua_State* L);
int EndUnzip(lua_State* L);
int zipOpenDirectory(lua_State* L);
int zipExtractFile(lua_State* L);
int InstallMirrorImage(lua_State* L);
int InstallSubMirrorImage(lua_State* L);
int ReleaseMirrorImage(lua_State* L);
// Watches the state so extractions it leaves open are closed with it.
void WatchUnzips(lua_State* L);

// ---- Pictures scaled to files (system_scale_image.cpp) ----
int ScaleImageAsPng(lua_State* L);
int ScaleImageAsJpg(lua_State* L);

// ---- Shared ----
// A path argument as UTF-16 in capacity units; false when it does not fit.
bool ArgPath(lua_State* L, int n, WChar* buffer, int64_t capacity);

}  // namespace systemfile
