/*
 * The constructor opens a wake pipe and a listener on a loopback port chosen by the kernel, then
 * starts Run on its own thread. Run accepts one connection at a time. Serve does the handshake,
 * reads the head plus its announced body, records the request under the mutex and asks the handler
 * for the answer. It then writes the TLS records into a memory BIO, so it can choose how many of
 * their bytes go out. The destructor sets stop_ and writes a byte into the pipe, which wakes every
 * poll, then joins the thread.
 */
#include "support/tls_answer_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace testsupport {

namespace {
// The longest any wait for the client lasts.
constexpr int kWaitMs = 20000;
// The answer's last bytes go out as one record of their own, which the
// inside-a-record ending cuts in half.
constexpr size_t kLastRecordBytes = 4096;

// The body length a request head announces (0 without one).
size_t AnnouncedLength(const std::string& head) {
    // Lowercasing keeps the length, so the offset found in lower is also valid in head, and the
    // header name matches in any case. 17 is the length of "\r\ncontent-length:", and strtoul
    // skips the spaces after it: "Content-Length: 12" gives 12.
    std::string lower;
    for (char c : head) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

// Takes what the stream wrote into its memory BIO.
std::string Take(BIO* out) {
    char* data = nullptr;
    // The call returns the byte count; BIO_reset then empties the BIO, so the next Take returns
    // only records written after this one.
    long length = BIO_get_mem_data(out, &data);
    std::string bytes(data ? data : "", length > 0 ? static_cast<size_t>(length) : 0);
    BIO_reset(out);
    return bytes;
}
}  // namespace

TlsAnswerServer::TlsAnswerServer(const std::string& certFile, const std::string& keyFile,
                                 Handler handler)
    : certFile_(certFile), keyFile_(keyFile), handler_(std::move(handler)) {
    // On failure listener_ stays -1, so ok() reports false and no thread starts.
    if (pipe2(wake_, O_CLOEXEC) != 0) return;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free port, which getsockname then reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return;
    }
    port_ = ntohs(address.sin_port);
    listener_ = fd;
    thread_ = std::thread([this] { Run(); });
}

TlsAnswerServer::~TlsAnswerServer() {
    // The pipe is never drained, so once this byte is written every later poll in Run, WaitFor or
    // SendAll sees it at once.
    stop_ = true;
    if (wake_[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(wake_[1], &byte, 1);
        (void)ignored;
    }
    if (thread_.joinable()) thread_.join();
    // The listener is closed only after the join, so the thread never uses a closed descriptor.
    if (listener_ >= 0) close(listener_);
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

std::string TlsAnswerServer::Url(const std::string& path) const {
    return "https://localhost:" + std::to_string(port_) + path;
}

std::vector<std::string> TlsAnswerServer::Requests() {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
}

std::string TlsAnswerServer::Response(const std::string& headers, const std::string& body) {
    return "HTTP/1.1 200 OK\r\n" + headers + "\r\n" + body;
}

bool TlsAnswerServer::WaitFor(int fd, short events) {
    pollfd fds[2] = {{fd, events, 0}, {wake_[0], POLLIN, 0}};
    // False on the 20 s time-out, a poll error, the stop or the wake byte. POLLHUP and POLLERR
    // count as ready, so the caller's own send or recv reports the failure.
    if (poll(fds, 2, kWaitMs) <= 0 || stop_.load() || (fds[1].revents & POLLIN)) return false;
    return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
}

bool TlsAnswerServer::SendAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        if (!WaitFor(fd, POLLOUT)) return false;
        // MSG_NOSIGNAL turns a vanished client into an error instead of SIGPIPE. MSG_DONTWAIT
        // keeps a full buffer from blocking past the poll.
        ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (sent <= 0) return false;
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

void TlsAnswerServer::Run() {
    while (!stop_.load()) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // After a wake, continue returns to the loop test, which sees stop_ and ends.
        if (poll(fds, 2, -1) <= 0 || stop_.load() || (fds[1].revents & POLLIN)) continue;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The handshake and the request are read blocking, each read bounded.
        timeval limit{kWaitMs / 1000, 0};
        // This bounds each blocking read inside SSL_accept and SSL_read to 20 s.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        Serve(fd);
        // A graceful end: the client's last bytes (its own close_notify) are
        // read up to its close, so the close is a FIN and never a reset.
        shutdown(fd, SHUT_WR);
        char sink[4096];
        // Drains until the client closes (recv returns 0), an error, the 20 s time-out or the
        // stop.
        while (WaitFor(fd, POLLIN) && recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        close(fd);
    }
}

void TlsAnswerServer::Serve(int fd) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL* stream = nullptr;
    if (context && SSL_CTX_use_certificate_chain_file(context, certFile_.c_str()) == 1 &&
        SSL_CTX_use_PrivateKey_file(context, keyFile_.c_str(), SSL_FILETYPE_PEM) == 1)
        stream = SSL_new(context);
    BIO* out = BIO_new(BIO_s_mem());
    // Waiting first means a stop or a silent client ends the connection before SSL_accept blocks.
    bool ok = stream && out && SSL_set_fd(stream, fd) == 1 && WaitFor(fd, POLLIN) &&
              SSL_accept(stream) == 1;
    std::string request;
    char bytes[4096];
    size_t head = std::string::npos;
    // Reads until the head's end is found and the body is complete. Example: "\r\n\r\n" at index
    // 100 with Content-Length 12 needs 116 bytes.
    while (ok &&
           (head == std::string::npos || request.size() < head + 4 + AnnouncedLength(request))) {
        int got = SSL_read(stream, bytes, sizeof bytes);
        // A close, an error or the read time-out drops the request, so it is neither recorded nor
        // answered.
        if (got <= 0) ok = false;
        if (got > 0) request.append(bytes, static_cast<size_t>(got));
        head = request.find("\r\n\r\n");
    }
    if (ok) {
        int count;
        {
            // Requests() reads this vector on the test thread. The handler runs after the lock is
            // released, so it may call Requests() itself.
            std::lock_guard<std::mutex> hold(mutex_);
            requests_.push_back(request);
            count = static_cast<int>(requests_.size());
        }
        Answer answer = handler_(request, count);
        // From here on the records are written into memory, so the test
        // decides how many of their bytes reach the socket.
        SSL_set0_wbio(stream, out);
        out = nullptr;
        BIO* memory = SSL_get_wbio(stream);
        const std::string& all = answer.bytes;
        // Example: a 10,000-byte answer gives split 5,904. Those bytes go out at once in pieces of
        // at most 16,384, the largest plaintext in one TLS record, and the last 4,096 bytes are
        // written on their own. Answers of 4,096 bytes or fewer give split 0.
        size_t split = all.size() > kLastRecordBytes ? all.size() - kLastRecordBytes : 0;
        for (size_t at = 0; ok && at < split;) {
            int piece = static_cast<int>(split - at < 16384 ? split - at : 16384);
            ok = SSL_write(stream, all.data() + at, piece) == piece;
            std::string raw = Take(memory);
            ok = ok && SendAll(fd, raw.data(), raw.size());
            at += static_cast<size_t>(piece);
        }
        int last = static_cast<int>(all.size() - split);
        if (ok && last > 0) ok = SSL_write(stream, all.data() + split, last) == last;
        if (ok) {
            std::string raw = Take(memory);
            // Only the first half of the final bytes is sent, so the client sees the stream end
            // inside a record.
            if (answer.ending == Ending::kInsideRecord) raw.resize(raw.size() / 2);
            ok = SendAll(fd, raw.data(), raw.size());
        }
        // SSL_shutdown writes close_notify into the memory BIO, and Take sends it; both results
        // are ignored.
        if (ok && answer.ending == Ending::kCloseNotify) {
            SSL_shutdown(stream);
            std::string raw = Take(memory);
            SendAll(fd, raw.data(), raw.size());
        }
    }
    if (out) BIO_free(out);
    // Also frees the memory BIO the stream owns. Clearing the error queue keeps this connection's
    // OpenSSL errors from reaching later connections on this thread.
    SSL_free(stream);
    SSL_CTX_free(context);
    ERR_clear_error();
}

}  // namespace testsupport
