#include "network/upload/upload_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/mem.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"

const WChar kUploadJournalPath[] = u"MODULE:\\upload.log";

namespace {
int64_t PutNumber(uint8_t* out, int64_t at, int64_t value) {
    if (out) {
        auto bits = static_cast<uint64_t>(value);
        for (int i = 0; i < 8; ++i) out[at + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    return at + 8;
}

int64_t PutText(uint8_t* out, int64_t at, const WChar* text) {
    int64_t units = text ? WStr_Len(text) : 0;
    at = PutNumber(out, at, units);
    for (int64_t i = 0; i < units; ++i) {
        if (out) {
            out[at] = static_cast<uint8_t>(text[i] & 0xFF);
            out[at + 1] = static_cast<uint8_t>(text[i] >> 8);
        }
        at += 2;
    }
    return at;
}

// The record of a task into out (null: only its size); its size in bytes.
int64_t EncodeRecord(const CUpload* task, uint8_t* out) {
    int64_t at = PutNumber(out, 0, task->m_id);
    at = PutNumber(out, at, task->m_fileSize);
    at = PutText(out, at, task->m_title);
    at = PutText(out, at, task->m_remote);
    return PutText(out, at, task->m_local);
}
}  // namespace

int UploadJournal_Append(const CUpload* task) {
    if (!task) return 0;
    int64_t size = EncodeRecord(task, nullptr);
    auto* record = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint64_t>(size)));
    if (!record) return 0;
    EncodeRecord(task, record);
    WChar real[kVfsPathUnits];
    char path[kVfsRealPathBytes + 1];
    int written = 0;
    if (Vfs_ResolvePath(kUploadJournalPath, real, kVfsPathUnits) &&
        StdFile_ToUtf8Path(real, path)) {
        Vfs_MakeDirs(real);
        // One write on a descriptor opened for appending: the record lands
        // whole at the end, or (disk full) is cut back off. Opened by the
        // file layer's rules: only a regular file, never waiting in open().
        int fd = StdFile_OpenDescriptor(path, O_WRONLY | O_APPEND | O_CREAT, false);
        if (fd >= 0) {
            off_t before = lseek(fd, 0, SEEK_END);
            ssize_t n;
            do {
                n = write(fd, record, static_cast<size_t>(size));
            } while (n < 0 && errno == EINTR);
            written = n == size ? 1 : 0;
            if (!written && n > 0 && before >= 0 && ftruncate(fd, before) != 0) written = 0;
            if (StdFile_CloseDescriptor(fd) != 0) written = 0;
        }
    }
    Mem_Free(record);
    return written;
}
