#pragma once
// While it lives, comes to a FIFO's other end whenever something waits in
// an open to read from it (its open for writing succeeds only then), and
// goes again at once: code under test that waits in such an open is not
// stuck for good. Its open returns, and the test sees that it opened what it
// should have refused.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

class FifoWriter {
public:
    explicit FifoWriter(std::string fifo) : fifo_(std::move(fifo)), thread_([this] { Loop(); }) {}
    ~FifoWriter() {
        stop_ = true;
        thread_.join();
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    void Loop() {
        while (!stop_) {
            const int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::string fifo_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testsupport
