#pragma once
// The JPEG codec's dealings with the library: its error manager and the
// source and destination managers over the engine's files.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct FileHandle;
struct StdReplace;

// The library's error manager and where Jpeg_ErrorExit jumps to.
struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};
// Installs the error manager with Jpeg_ErrorExit and silent messages.
jpeg_error_mgr* Jpeg_InitError(JpegError* error);
// Never returns into the library: jumps to the caller's recovery point.
void Jpeg_ErrorExit(j_common_ptr cinfo);

// Source over an open virtual file (4096-byte reads), destination into the
// temporary file of a replace.
void JpegVfsSource_Init(j_decompress_ptr cinfo, FileHandle* file);
void JpegVfsDest_Init(j_compress_ptr cinfo, StdReplace* target);
