/*
 * The constructor opens a wake pipe and a listener on a loopback port chosen by the kernel, then
 * starts Run on its own thread. Run accepts one connection at a time, counts it and passes it to
 * Serve. For kCloseAfterHello, kGarbage and kStall, Serve works on raw bytes with no TLS. Every
 * other fault goes to ServeTls, which does the handshake, reads one head, counts the request and
 * writes a fixed answer. The destructor sets stop_ and writes a byte into the pipe so every poll
 * wakes, then joins the thread.
 */
#include "support/tls_fault_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

namespace {
constexpr int kWaitMs = 20000;
}  // namespace

TlsFaultPeer::TlsFaultPeer(Fault fault, const std::string& certFile, const std::string& keyFile)
    : fault_(fault), certFile_(certFile), keyFile_(keyFile) {
    if (pipe2(wake_, O_CLOEXEC) != 0) return;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return;
    }
    port_ = ntohs(address.sin_port);
    listener_ = fd;
    thread_ = std::thread([this] { Run(); });
}

TlsFaultPeer::~TlsFaultPeer() {
    stop_ = true;
    if (wake_[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(wake_[1], &byte, 1);
        (void)ignored;
    }
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

// Gives up after 20 s. The pipe is never drained, so once the wake byte is written every later
// call returns false at once.
bool TlsFaultPeer::WaitReadable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, kWaitMs) <= 0 || stop_.load() || (fds[1].revents & POLLIN)) return false;
    return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void TlsFaultPeer::Run() {
    while (!stop_.load()) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) <= 0 || stop_.load() || (fds[1].revents & POLLIN)) continue;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Counted before Serve runs, so connections() already includes the connection being
        // served.
        ++connections_;
        Serve(fd);
        close(fd);
    }
}

void TlsFaultPeer::Serve(int fd) {
    // These three faults never start TLS; every other fault goes through the handshake.
    if (fault_ != Fault::kCloseAfterHello && fault_ != Fault::kGarbage && fault_ != Fault::kStall) {
        ServeTls(fd);
        return;
    }
    char bytes[4096];
    // One read is taken as the ClientHello; if nothing arrives within 20 s, or the client closes,
    // the connection just ends.
    if (!WaitReadable(fd) || recv(fd, bytes, sizeof bytes, 0) <= 0) return;
    if (fault_ == Fault::kCloseAfterHello) return;
    if (fault_ == Fault::kGarbage) {
        // sizeof - 1 leaves out the terminating null.
        const char garbage[] = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello, this is no TLS";
        ssize_t ignored = send(fd, garbage, sizeof garbage - 1, MSG_NOSIGNAL);
        (void)ignored;
    }
    // Stalled (or done with its garbage): holds the connection until the
    // client gives up on it.
    while (WaitReadable(fd) && recv(fd, bytes, sizeof bytes, 0) > 0) {
    }
}

void TlsFaultPeer::ServeTls(int fd) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL* stream = nullptr;
    if (context && SSL_CTX_use_certificate_chain_file(context, certFile_.c_str()) == 1 &&
        SSL_CTX_use_PrivateKey_file(context, keyFile_.c_str(), SSL_FILETYPE_PEM) == 1)
        stream = SSL_new(context);
    if (stream) {
        // No receive time-out is set here, so each read blocks until the client sends something or
        // closes.
        SSL_set_fd(stream, fd);
        // The socket blocks; the stop is seen between the client's records.
        std::string request;
        bool ok = WaitReadable(fd) && SSL_accept(stream) == 1;
        char bytes[4096];
        // Only the head is read; any body is ignored.
        while (ok && request.find("\r\n\r\n") == std::string::npos) {
            // Bytes OpenSSL has already decrypted do not show up as readable on the socket, so
            // SSL_pending is checked first; without it the loop could wait for data it already
            // holds.
            int got = SSL_pending(stream) > 0 || WaitReadable(fd)
                          ? SSL_read(stream, bytes, sizeof bytes)
                          : 0;
            if (got <= 0) ok = false;
            if (got > 0) request.append(bytes, static_cast<size_t>(got));
        }
        if (ok) {
            ++requests_;
            // kCloseMidBody and kCutNoNotify keep this answer: 100,000 bytes announced but only 10
            // sent.
            const char* answer = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nonly ten b";
            if (fault_ == Fault::kWholeNoNotify)
                answer = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";
            else if (fault_ == Fault::kUntilCloseNoNotify)
                answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it";
            // The write result is ignored; the connection closes right after.
            SSL_write(stream, answer, static_cast<int>(strlen(answer)));
            // The others end the TCP stream without a close_notify.
            if (fault_ == Fault::kCloseMidBody) SSL_shutdown(stream);
        }
        // SSL_set_fd did not hand the socket over to be closed, so Run still closes fd.
        SSL_free(stream);
    }
    SSL_CTX_free(context);
    // Keeps this connection's OpenSSL errors from reaching later connections on this thread.
    ERR_clear_error();
}

}  // namespace testsupport
