// A segmented download's state file and the split of a file into segments.
#include <cerrno>

#include "network/download/download_io.h"
#include "network/download_ex/download_ex.h"
#include "network/download_ex/download_ex_man.h"
#include "platform/base/mem.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/file.h"

namespace {
int64_t ReadLe64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return static_cast<int64_t>(v);
}

void WriteLe64(uint8_t* p, int64_t value) {
    auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}
}  // namespace

int64_t DownloadEx_ReadState(const uint8_t* bytes, int64_t n, int64_t fileSize,
                             ExSegmentRecord* out, int64_t capacity) {
    if (!bytes || n < 0 || fileSize < 0 || !out) return -1;
    int64_t count = n / kExStateRecordBytes;
    if (count > kExMaxSegments || count > capacity) return -1;
    int64_t doneSum = 0;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + i * kExStateRecordBytes;
        ExSegmentRecord r{ReadLe64(p), ReadLe64(p + 8), ReadLe64(p + 16)};
        // A segment lies inside what a file can hold; its done bytes inside it.
        if (r.start < 0 || r.length < -1 || r.length == 0 || r.done < 0 ||
            r.start > INT64_MAX / 2 || r.length > INT64_MAX / 2 ||
            (r.length > 0 && r.done > r.length)) {
            return -1;
        }
        // Bytes counted as written lie inside the file.
        if (r.done > 0 && (r.start > fileSize || r.done > fileSize - r.start)) return -1;
        for (int64_t j = 0; j < i; ++j) {
            const ExSegmentRecord& o = out[j];
            int64_t end = r.length < 0 ? INT64_MAX : r.start + r.length;
            int64_t otherEnd = o.length < 0 ? INT64_MAX : o.start + o.length;
            if (r.start < otherEnd && o.start < end) return -1;
        }
        doneSum += r.done;
        if (doneSum > fileSize) return -1;
        out[i] = r;
    }
    return count;
}

int64_t DownloadEx_Split(int64_t total, int64_t setting, ExSegmentRecord* out, int64_t capacity) {
    if (setting <= 1 || total <= 512 || !out) return 0;
    int64_t n = setting;
    int64_t c = (total - 512) / (n - 1);
    if (c >= 0x7FFFFF) {
        n = (total - 512) / 0x7FFFFF + 2;
        c = (total - 512) / (n - 1);
    }
    // Never more than the task holds: the rest goes into bigger segments.
    int64_t limit = capacity < kExMaxSegments ? capacity : kExMaxSegments;
    if (n > limit) {
        n = limit;
        c = (total - 512) / (n - 1);
    }
    if (n <= 1 || c < 1) return 0;
    out[0] = {0, 0, 512};
    for (int64_t i = 1; i < n; ++i) {
        int64_t start = 512 + (i - 1) * c;
        int64_t length = i == n - 1 ? total - 512 - (n - 2) * c : c;
        out[i] = {start, 0, length};
    }
    return n;
}

bool CDownloadEx::StatePath(WChar* out) const {
    return Download_SuffixPath(m_local, u".ves", out);
}

bool CDownloadEx::WorkPath(WChar* out) const {
    return Download_WorkPath(m_local, out);
}

int CDownloadEx::LoadState() {
    DeleteSegments();
    m_total = 0;
    m_done = 0;
    WChar work[kDownloadPathUnits];
    WChar state[kDownloadPathUnits];
    if (!WorkPath(work) || !StatePath(state)) return 0;
    // A file that could not be opened for want of descriptors is not read as
    // empty: the files stay as they are for a later run to read.
    int64_t fileSize = Download_FileSize(work);
    if (fileSize == kDownloadFileRefused) return -1;
    if (fileSize <= 0 || !File_Exists(state)) return 0;
    int64_t stateSize = Download_FileSize(state);
    if (stateSize == kDownloadFileRefused) return -1;
    bool usable = stateSize <= kExMaxSegments * kExStateRecordBytes;
    uint8_t* bytes =
        usable && stateSize > 0 ? static_cast<uint8_t*>(Mem_Alloc(stateSize)) : nullptr;
    int64_t count = -1;
    ExSegmentRecord records[kExMaxSegments];
    if (bytes) {
        errno = 0;
        FileHandle* file = File_Open(state, 0);
        if (!file && Descriptors_Refused(errno)) {
            Mem_Free(bytes);
            return -1;
        }
        int64_t got = 0;
        while (file && got < stateSize) {
            int64_t n = File_Read(file, bytes + got, stateSize - got);
            if (n <= 0) break;
            got += n;
        }
        File_Close(file);
        count = DownloadEx_ReadState(bytes, got, fileSize, records, kExMaxSegments);
        Mem_Free(bytes);
    }
    if (count <= 0) {
        // A state that does not fit the file is dropped with the file.
        File_Delete(state);
        File_Delete(work);
        return 0;
    }
    bool started = false;
    for (int64_t i = 0; i < count; ++i) {
        auto* segment =
            new CDownloadExSegment(this, i, records[i].start, records[i].done, records[i].length);
        if (!segment) break;
        m_segments[m_segmentCount++] = segment;
        m_total += records[i].length > 0 ? records[i].length : 0;
        m_done += records[i].done;
        if (records[i].length > 0 && records[i].done >= records[i].length) {
            segment->m_state = 2;
        } else if (!started) {
            started = true;
            OpenSegment(segment);
        }
    }
    return 1;
}

int CDownloadEx::SaveState() {
    uint8_t records[kExMaxSegments * kExStateRecordBytes];
    for (int64_t i = 0; i < m_segmentCount; ++i) {
        const CDownloadExSegment* s = m_segments[i];
        uint8_t* p = records + i * kExStateRecordBytes;
        WriteLe64(p, s->m_start);
        WriteLe64(p + 8, s->m_done);
        WriteLe64(p + 16, s->m_length);
    }
    int64_t n = m_segmentCount * kExStateRecordBytes;
    if (!m_stateFile) {
        WChar state[kDownloadPathUnits];
        if (!StatePath(state)) return 0;
        File_Delete(state);
        FileHandle* created = File_Open(state, 4);
        if (!created) return 0;
        File_Close(created);
        m_stateFile = File_Open(state, 1);
        if (!m_stateFile) return 0;
    }
    // The bytes the records count reach the file before the records do, so
    // a kill never leaves records that claim more than the file holds.
    m_file.Flush();
    // Records only grow in place; every save writes them all from the start.
    bool ok = File_Seek(m_stateFile, 0, 0) == 1 && File_Write(m_stateFile, records, n) == n;
    File_GetSize(m_stateFile);  // flushes the records
    return ok ? 1 : 0;
}

void CDownloadEx::SplitSegments(int64_t total) {
    ExSegmentRecord records[kExMaxSegments];
    int64_t n = DownloadEx_Split(total, CDownloadExMan::TaskSetting(this), records, kExMaxSegments);
    if (n <= 1 || m_segmentCount != 1) return;
    // Segment 0 keeps its connection and the first 512 bytes.
    m_segments[0]->m_length = 512;
    for (int64_t i = 1; i < n; ++i) {
        auto* segment = new CDownloadExSegment(this, i, records[i].start, 0, records[i].length);
        if (!segment) break;
        m_segments[m_segmentCount++] = segment;
    }
}
