#pragma once
// Lowers the process's soft limit of descriptors (RLIMIT_NOFILE) for the
// life of the object, so that a test reaches the bounds drawn from it in a
// few hundred opens; the previous limit comes back on destruction.
#include <sys/resource.h>

#include <cstdint>
#include <vector>

namespace testsupport {

class DescriptorLimit {
public:
    explicit DescriptorLimit(uint64_t files);
    ~DescriptorLimit();
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    // Whether the limit was lowered.
    bool ok() const { return ok_; }

private:
    rlimit previous_{};
    bool ok_ = false;
};

// Holds every descriptor the process may still open (each on /dev/null)
// for the life of the object: the process is then out of descriptors, as
// one whose pages took them all would be.
class DescriptorsTaken {
public:
    DescriptorsTaken();
    ~DescriptorsTaken();
    DescriptorsTaken(const DescriptorsTaken&) = delete;
    DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

    int64_t count() const { return static_cast<int64_t>(held_.size()); }

private:
    std::vector<int> held_;
};

}  // namespace testsupport
