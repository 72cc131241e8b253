#pragma once
// Tests of the upload manager on the wire: the download fixture's network
// manager with the transfer hooks, an "Upload" instance and the upload
// receiver on a free loopback port.
#include <string>
#include <vector>

#include "network/upload/upload_man.h"
#include "support/download_fixture.h"
#include "support/upload_server.h"

class UploadFixture : public DownloadFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A method of the "Upload" instance: its result, -999 without one.
    int64_t UploadCall(const char16_t* method, std::vector<_tagVARIANT>* args);
    int64_t UploadCallId(const char16_t* method, int64_t id);
    // "Append" with the six texts (the remote is the receiver's base).
    int64_t AppendResumable(const std::string& param, const std::u16string& local,
                            const std::u16string& title = u"t");
    // "AppendEx" to the receiver's "/form".
    int64_t AppendMultipart(const std::u16string& sendFile, const std::u16string& replyFile,
                            const std::string& fileField, const std::string& formFields);
    // The task's state (-1 when gone).
    int32_t StateOf(int64_t id);
    // Frames until the task is in that state.
    bool WaitForState(int64_t id, int32_t state, int timeoutMs = 60000);
    // The receiver's base address for resumable tasks ("http://.../up/").
    std::string Base() const { return receiver.Url("/up/"); }
    // The slice requests, in order.
    std::vector<testsupport::UploadServer::Request> Slices();
    std::vector<testsupport::UploadServer::Request> Queries();

    testsupport::UploadServer receiver;
    CToy* upload = nullptr;
};
