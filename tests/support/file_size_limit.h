#pragma once
// Makes file writes fail for the life of the object: no file of this process
// may grow past the given size (the process's file size limit, with the
// signal that would end it ignored, so the write reports an error instead).
// For tests of what a failed write leaves behind; the previous limit comes
// back on destruction.
#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(int64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    struct sigaction previousAction_ {};
};

}  // namespace testsupport
