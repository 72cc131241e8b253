/*
 * Defines the two tables that the file-side header declares: the folder-kind constants, each given
 * to scripts under its own name, and the functions, each bound under the name a script calls. The
 * functions themselves live in the encoding, folder, zip and scale-image sources.
 */
#include "script_api/system/system_file_tables.h"

#include "platform/files/vfs.h"
#include "script_api/system/system_file_functions.h"

using namespace systemfile;

// The {0, nullptr} entry ends the table, so any new kind goes above it. The folder functions
// accept kinds only from KTFIDL_APP to KTFIDL_USRDATA.
const ScriptConstant kSystemFileConstants[] = {
    {KTFIDL_APP, "KTFIDL_APP"},
    {KTFIDL_MODULE, "KTFIDL_MODULE"},
    {KTFIDL_CACHE, "KTFIDL_CACHE"},
    {KTFIDL_MMS, "KTFIDL_MMS"},
    {KTFIDL_DOWNLOAD, "KTFIDL_DOWNLOAD"},
    {KTFIDL_MYVIDIO, "KTFIDL_MYVIDIO"},
    {KTFIDL_USRDATA, "KTFIDL_USRDATA"},
    {0, nullptr},
};

// Base64EncodeEX and Base64DecodeEX point at the same functions as Base64Encode and Base64Decode,
// so each pair behaves alike. The {nullptr, nullptr} entry ends the table.
const ScriptFunction kSystemFileFunctions[] = {
    {"GetLocalFilename", GetLocalFilename},
    {"SetPreResourceUrl", SetPreResourceUrl},
    {"GetFileMD5", GetFileMD5},
    {"GetStringMD5", GetStringMD5},
    {"DecodeString", DecodeString},
    {"GetFileLength", GetFileLength},
    {"Base64Encode", Base64Encode},
    {"Base64EncodeEX", Base64Encode},
    {"Base64Decode", Base64Decode},
    {"Base64DecodeEX", Base64Decode},
    {"GetStringLen", GetStringLen},
    {"OpenDirectory", OpenDirectory},
    {"GetModuleFolder", GetModuleFolder},
    {"GetDefaultFolder", GetDefaultFolder},
    {"Makefolder", Makefolder},
    {"Deletefolder", Deletefolder},
    {"GetFlashCardName", GetFlashCardName},
    {"GetDiskFreeSpaceEx", GetDiskFreeSpaceEx},
    {"BeginUnzip", BeginUnzip},
    {"GoToUnzipNextFile", GoToUnzipNextFile},
    {"GetUnzipCurFileName", GetUnzipCurFileName},
    {"ProcessUnzip", ProcessUnzip},
    {"EndUnzip", EndUnzip},
    {"zipOpenDirectory", zipOpenDirectory},
    {"zipExtractFile", zipExtractFile},
    {"InstallMirrorImage", InstallMirrorImage},
    {"InstallSubMirrorImage", InstallSubMirrorImage},
    {"ReleaseMirrorImage", ReleaseMirrorImage},
    {"ScaleImageAsPng", ScaleImageAsPng},
    {"ScaleImageAsJpg", ScaleImageAsJpg},
    {"ConvertCharSet", ConvertCharSet},
    {"GetPipeData", GetPipeData},
    {nullptr, nullptr},
};
