/*
 * SetUp checks that the receiver started, runs the download fixture's setup and creates the
 * "Upload" component object. The helpers pack texts or an id into variant arrays and pass them to
 * UploadCall, which looks up the method's id and invokes it. StateOf reads a task's state while
 * holding the manager's lock. Slices and Queries filter the receiver's recorded requests by path.
 */
#include "support/upload_fixture.h"

#include "platform/component/component.h"
#include "support/vfs_root.h"

void UploadFixture::SetUp() {
    // A failed ASSERT returns from SetUp before the base setup runs.
    ASSERT_TRUE(receiver.ok()) << "the upload receiver did not start";
    DownloadFixture::SetUp();
    ASSERT_EQ(Component_CreateObject(u"Upload", nullptr, &upload), 1);
}

void UploadFixture::TearDown() {
    DownloadFixture::TearDown();
    // Once the base teardown has run, no upload manager instance may remain.
    EXPECT_EQ(CUploadMan::PeekInstance(), nullptr);
}

int64_t UploadFixture::UploadCall(const char16_t* method, std::vector<_tagVARIANT>* args) {
    int64_t id = -1;
    _tagVARIANT result;
    Variant_Clear(&result);
    // -999 is also returned below when the result is not a long, so -999 means no usable result.
    if (!Component_GetIDsOfNames(upload, method, 1, &id)) {
        ADD_FAILURE() << "no method";
        return -999;
    }
    // The variants are passed by pointer, so any strings they point to must stay alive until
    // Invoke returns; the callers keep them in locals for that reason.
    _tagDISPPARAMS params{static_cast<int64_t>(args->size()), args->data()};
    Component_Invoke(upload, id, &params, &result);
    return result.type == kVarLong ? result.llVal : -999;
}

int64_t UploadFixture::UploadCallId(const char16_t* method, int64_t id) {
    std::vector<_tagVARIANT> args(1);
    Variant_SetLong(&args[0], id);
    return UploadCall(method, &args);
}

int64_t UploadFixture::AppendResumable(const std::string& param, const std::u16string& local,
                                       const std::u16string& title) {
    std::u16string remote = testsupport::Wide(Base());
    std::u16string wideParam = testsupport::Wide(param);
    std::vector<_tagVARIANT> args(6);
    // Argument order: remote base, param, local file, title, then the fixed texts "d" and "ty".
    Variant_SetWStr(&args[0], remote.c_str());
    Variant_SetWStr(&args[1], wideParam.c_str());
    Variant_SetWStr(&args[2], local.c_str());
    Variant_SetWStr(&args[3], title.c_str());
    Variant_SetWStr(&args[4], u"d");
    Variant_SetWStr(&args[5], u"ty");
    return UploadCall(u"Append", &args);
}

int64_t UploadFixture::AppendMultipart(const std::u16string& sendFile,
                                       const std::u16string& replyFile,
                                       const std::string& fileField,
                                       const std::string& formFields) {
    std::u16string remote = testsupport::Wide(receiver.Url("/form"));
    std::vector<_tagVARIANT> args(5);
    Variant_SetWStr(&args[0], remote.c_str());
    Variant_SetWStr(&args[1], sendFile.c_str());
    Variant_SetWStr(&args[2], replyFile.c_str());
    Variant_SetUtf8(&args[3], fileField.c_str());
    Variant_SetUtf8(&args[4], formFields.c_str());
    return UploadCall(u"AppendEx", &args);
}

int32_t UploadFixture::StateOf(int64_t id) {
    // Finding the task and reading m_state both happen under the manager's lock; a missing manager
    // or task gives -1.
    XCritSecHold hold(CUploadMan::GetLock());
    CUploadMan* manager = CUploadMan::PeekInstance();
    CUpload* task = manager ? manager->Find(id) : nullptr;
    return task ? task->m_state : -1;
}

bool UploadFixture::WaitForState(int64_t id, int32_t state, int timeoutMs) {
    // StateOf is checked again on each frame until it matches or timeoutMs passes.
    return FrameUntil([&] { return StateOf(id) == state; }, timeoutMs);
}

std::vector<testsupport::UploadServer::Request> UploadFixture::Slices() {
    std::vector<testsupport::UploadServer::Request> out;
    for (const auto& request : receiver.Requests()) {
        // Keeps only the slice uploads, in the order the receiver recorded them.
        if (request.path == "/up/UGC_FileUpload.html") out.push_back(request);
    }
    return out;
}

std::vector<testsupport::UploadServer::Request> UploadFixture::Queries() {
    std::vector<testsupport::UploadServer::Request> out;
    for (const auto& request : receiver.Requests()) {
        // Keeps only the last-position queries, in the order they were recorded.
        if (request.path == "/up/UGC_GetLastUploadPos.html") out.push_back(request);
    }
    return out;
}
