/*
 * Lowers only the soft file size limit and ignores SIGXFSZ, saving both settings first. The
 * destructor restores the limit, then the old signal action.
 */
#include "support/file_size_limit.h"

namespace testsupport {

FileSizeLimit::FileSizeLimit(int64_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previousAction_);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limited);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    sigaction(SIGXFSZ, &previousAction_, nullptr);
}

}  // namespace testsupport
