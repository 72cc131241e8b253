#include "support/empty_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace testsupport {

bool MakeEmptyFiles(const std::string& folder, int count, const std::string& prefix) {
    const int at = open(folder.c_str(), O_DIRECTORY | O_RDONLY);
    if (at < 0) return false;
    // An odd step modulo a power of two gives distinct numbers.
    int64_t span = 1;
    while (span < count) span *= 2;
    bool made = true;
    for (int i = 0; i < count && made; ++i) {
        const std::string name = prefix + std::to_string(int64_t{i} * 40503 % span);
        made = mknodat(at, name.c_str(), S_IFREG | 0644, 0) == 0;
    }
    close(at);
    return made;
}

}  // namespace testsupport
