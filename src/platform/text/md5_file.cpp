// The digest of a file, read through the virtual files.
#include "platform/files/file.h"
#include "platform/text/md5.h"

int Md5_File(const WChar* path, unsigned char digest[16], bool (*stop)()) {
    if (!digest) return 0;
    FileHandle* file = File_Open(path, 0);
    if (!file) return 0;
    // The size tells the end of the file from a read error, which File_Read
    // reports alike: a digest of part of a file is no digest of it.
    int64_t size = File_GetSize(file);
    Md5Context context;
    Md5_Init(&context);
    unsigned char block[512];
    int64_t total = 0;
    for (int64_t blocks = 0;; ++blocks) {
        // Every 2048 blocks of 512 bytes: every megabyte.
        if (stop && (blocks & 2047) == 2047 && stop()) {
            File_Close(file);
            return -1;
        }
        int64_t got = File_Read(file, block, sizeof block);
        if (got < 0) break;
        Md5_Update(&context, block, static_cast<uint64_t>(got));
        total += got;
    }
    File_Close(file);
    if (total == 0 || total != size) return 0;
    Md5_Final(digest, &context);
    return 1;
}
