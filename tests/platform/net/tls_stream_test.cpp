// How a verified TLS stream reads the end of what its peer sent: a
// close_notify, or the end of the TCP stream between two records, is a
// clean end; the end of the TCP stream inside a record (inside its header or
// its body) fails the stream, so no reader takes what came before it for
// the whole. The peer is a server stream in the test's own thread over a
// socket pair; its records are written into memory and the test chooses how
// many of their bytes reach the socket.
#include "platform/net/tls_stream.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/test_pki.h"

namespace {

constexpr int kWaitMs = 20000;

bool WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, kWaitMs) > 0;
}

std::string Take(BIO* memory) {
    char* data = nullptr;
    long length = BIO_get_mem_data(memory, &data);
    std::string bytes(data ? data : "", length > 0 ? static_cast<size_t>(length) : 0);
    BIO_reset(memory);
    return bytes;
}

// A client stream and a server stream over a socket pair, through their
// handshakes (stepped in turn); from then on the server's records go into
// memory.
class StreamPair {
public:
    StreamPair(SSL_CTX* clientContext, SSL_CTX* serverContext) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) return;
        client_ = Tls_NewStream(clientContext, fds_[0], "localhost");
        server_ = SSL_new(serverContext);
        if (!client_ || !server_ || SSL_set_fd(server_, fds_[1]) != 1) return;
        SSL_set_accept_state(server_);
        bool clientDone = false;
        bool serverDone = false;
        while (!clientDone || !serverDone) {
            bool wantWrite = false;
            int step = clientDone ? 1 : Tls_Handshake(client_, "localhost", &wantWrite);
            if (step == kTlsFailed) return;
            clientDone = step == 1;
            int accepted = serverDone ? 1 : SSL_do_handshake(server_);
            if (accepted <= 0 && SSL_get_error(server_, accepted) != SSL_ERROR_WANT_READ) return;
            serverDone = accepted == 1;
            pollfd both[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
            if (!clientDone && !serverDone && poll(both, 2, kWaitMs) <= 0) return;
        }
        memory_ = BIO_new(BIO_s_mem());
        if (!memory_) return;
        SSL_set0_wbio(server_, memory_);
        ok_ = true;
    }
    ~StreamPair() {
        Tls_Close(client_);
        SSL_free(server_);
        for (int fd : fds_)
            if (fd >= 0) close(fd);
        ERR_clear_error();
    }
    StreamPair(const StreamPair&) = delete;
    StreamPair& operator=(const StreamPair&) = delete;

    bool ok() const { return ok_; }
    SSL* client() const { return client_; }

    // One record of the server's, as raw bytes.
    std::string Record(const std::string& text) {
        EXPECT_EQ(SSL_write(server_, text.data(), static_cast<int>(text.size())),
                  static_cast<int>(text.size()));
        return Take(memory_);
    }
    std::string CloseNotify() {
        SSL_shutdown(server_);
        return Take(memory_);
    }
    void Send(const std::string& raw) {
        ASSERT_EQ(send(fds_[1], raw.data(), raw.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(raw.size()));
    }
    // The end of the server's TCP stream.
    void End() { ASSERT_EQ(shutdown(fds_[1], SHUT_WR), 0); }
    // Everything the client reads until the stream says it ended; the end
    // as Tls_Peek saw it.
    int ReadToTheEnd(std::string* got) {
        char buffer[4096];
        for (;;) {
            int64_t n = Tls_Read(client_, buffer, sizeof buffer);
            if (n > 0) {
                got->append(buffer, static_cast<size_t>(n));
                continue;
            }
            int peek = Tls_Peek(client_);
            if (peek == 1) continue;
            if (peek != kTlsPending || !WaitReadable(fds_[0])) return peek;
        }
    }

private:
    bool ok_ = false;
    SSL* client_ = nullptr;
    SSL* server_ = nullptr;
    BIO* memory_ = nullptr;  // owned by server_
    int fds_[2] = {-1, -1};
};

class TlsStreamEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pki_.ok());
        ASSERT_EQ(Tls_SetExtraCaFile(pki_.caFile().c_str()), 1);
        client_context_ = Tls_NewContext();
        ASSERT_NE(client_context_, nullptr);
        server_context_ = SSL_CTX_new(TLS_server_method());
        ASSERT_NE(server_context_, nullptr);
        ASSERT_EQ(
            SSL_CTX_use_certificate_chain_file(server_context_, pki_.certFile("good").c_str()), 1);
        ASSERT_EQ(SSL_CTX_use_PrivateKey_file(server_context_, pki_.keyFile("good").c_str(),
                                              SSL_FILETYPE_PEM),
                  1);
    }
    void TearDown() override {
        Tls_FreeContext(client_context_);
        SSL_CTX_free(server_context_);
        Tls_SetExtraCaFile(nullptr);
        ERR_clear_error();
    }

    testsupport::TestPki pki_;
    SSL_CTX* client_context_ = nullptr;
    SSL_CTX* server_context_ = nullptr;
};

TEST_F(TlsStreamEnd, AnEndBetweenRecordsIsCleanAndOneInsideARecordFails) {
    enum Cut { kWhole, kCloseNotify, kInsideHeader, kInsideBody };
    struct Case {
        const char* name;
        Cut cut;
    };
    const Case cases[] = {
        {"whole records, no close_notify", kWhole},
        {"close_notify", kCloseNotify},
        {"two bytes of a record header", kInsideHeader},
        {"half a record", kInsideBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamPair pair(client_context_, server_context_);
        ASSERT_TRUE(pair.ok());
        pair.Send(pair.Record("the first record"));
        std::string second = pair.Record("the second record, which may be cut");
        if (c.cut == kInsideHeader) second.resize(2);
        if (c.cut == kInsideBody) second.resize(second.size() / 2);
        if (c.cut == kCloseNotify) second += pair.CloseNotify();
        pair.Send(second);
        pair.End();

        std::string got;
        const bool whole = c.cut == kWhole || c.cut == kCloseNotify;
        EXPECT_EQ(pair.ReadToTheEnd(&got), whole ? kTlsClosed : kTlsFailed);
        EXPECT_EQ(got, whole ? "the first recordthe second record, which may be cut"
                             : "the first record");
        // And it stays so for every later call.
        char byte;
        EXPECT_EQ(Tls_Read(pair.client(), &byte, 1), whole ? 0 : -1);
        EXPECT_EQ(Tls_Peek(pair.client()), whole ? kTlsClosed : kTlsFailed);
    }
}

// Records that reach the socket a byte at a time, read between the bytes,
// still end cleanly: where a record ends is followed across reads.
TEST_F(TlsStreamEnd, RecordsSplitAcrossReadsEndCleanly) {
    StreamPair pair(client_context_, server_context_);
    ASSERT_TRUE(pair.ok());
    std::string raw = pair.Record("split") + pair.Record("across many reads");
    std::string got;
    char buffer[64];
    for (char byte : raw) {
        pair.Send(std::string(1, byte));
        int64_t n = Tls_Read(pair.client(), buffer, sizeof buffer);
        ASSERT_GE(n, 0);
        got.append(buffer, static_cast<size_t>(n));
    }
    pair.End();
    EXPECT_EQ(pair.ReadToTheEnd(&got), kTlsClosed);
    EXPECT_EQ(got, "splitacross many reads");
}

// What counts as buffered is decrypted data the reader left behind: a
// record still arriving is not (a poll of the socket tells when the rest
// comes), or a reader's loop that waits on the socket would spin on it.
TEST_F(TlsStreamEnd, OnlyDecryptedBytesCountAsBuffered) {
    StreamPair pair(client_context_, server_context_);
    ASSERT_TRUE(pair.ok());
    std::string raw = pair.Record("a whole record");
    std::string next = pair.Record("and one that arrives in two parts");
    pair.Send(raw + next.substr(0, next.size() / 2));
    std::string got;
    char buffer[4];
    // Read a little at a time: the rest of the record waits decrypted.
    int64_t n = Tls_Read(pair.client(), buffer, sizeof buffer);
    ASSERT_EQ(n, 4);
    got.append(buffer, 4);
    EXPECT_TRUE(Tls_HasBuffered(pair.client()));
    while ((n = Tls_Read(pair.client(), buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<size_t>(n));
    ASSERT_EQ(n, 0);
    EXPECT_EQ(got, "a whole record");
    // Half a record is in the stream, but nothing to read yet.
    EXPECT_FALSE(Tls_HasBuffered(pair.client()));
    EXPECT_EQ(Tls_Peek(pair.client()), kTlsPending);
    pair.Send(next.substr(next.size() / 2));
    pair.End();
    EXPECT_EQ(pair.ReadToTheEnd(&got), kTlsClosed);
    EXPECT_EQ(got, "a whole recordand one that arrives in two parts");
}

}  // namespace
