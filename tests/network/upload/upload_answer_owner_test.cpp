// An upload answer reaches only the task whose latest request it answers:
// the answer of an earlier request of the same task (one made before a
// pause and a resume) neither marks a slice sent nor ends the request in
// flight, while the same answer of the latest request does. The network
// manager's handlers are called as the client calls them, with requests the
// test fills in; the manager's loop starts nothing meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "network/http/http_vessel.h"
#include "network/pipe/http_pipe.h"
#include "support/upload_fixture.h"

namespace {

class UploadAnswerOwnerTest : public UploadFixture {};

TEST_F(UploadAnswerOwnerTest, AnAnswerOfAnEarlierRequestOfTheSameTaskGoesNowhere) {
    // Once the network-down event has run, the loop's current pass is over;
    // from then on no pass starts a request of its own.
    Network(0);
    manager()->SetPassBudget(0);
    Network(1);
    root.write("owner.bin", std::string(3000, 'u'));
    CHttpPipe* pipe = manager();
    CHttpVessel earlier;
    CHttpVessel latest;
    CUpload* task = nullptr;
    int64_t missing = 0;
    {
        XCritSecHold hold(CUploadMan::GetLock());
        CUploadMan* m = CUploadMan::GetInstance();
        int64_t id = m->Append(u"http://127.0.0.1:9/up/", u"k=1", u"ORBITA:\\owner.bin", u"t", u"",
                               u"", 0, 1, "");
        ASSERT_GT(id, 0);
        task = m->Find(id);
        ASSERT_NE(task, nullptr);
        // A slice of the file is on its way: the latest request.
        task->ClearRanges();
        task->AddRange(0, 3000);
        missing = task->m_missing;
        task->m_kind = kCmdUploadSlice;
        task->m_state = kUploadSending;
        earlier.SetOwner(task);
        latest.SetOwner(task);
        task->m_inFlight = 1;
        pipe->m_uploadTaskId = id;
        pipe->m_sliceStart = 0;
        pipe->m_sliceEnd = 3000;
        pipe->m_uploadTurnTicket = latest.m_ticket;
        pipe->m_busyUploadTransfer = 1;
    }
    // Both answers say the slice arrived.
    for (CHttpVessel* v : {&earlier, &latest}) {
        v->m_status = 200;
        v->m_state = kVesselComplete;
    }

    EXPECT_EQ(pipe->OnUploadSliceReply(&earlier), 1);
    {
        XCritSecHold hold(CUploadMan::GetLock());
        EXPECT_EQ(task->m_missing, missing);
        EXPECT_EQ(task->m_inFlight, 1);
        EXPECT_EQ(task->m_state, kUploadSending);
    }
    EXPECT_EQ(pipe->m_busyUploadTransfer.load(), 1);

    EXPECT_EQ(pipe->OnUploadSliceReply(&latest), 1);
    XCritSecHold hold(CUploadMan::GetLock());
    EXPECT_EQ(task->m_missing, missing - 3000);
    EXPECT_EQ(task->m_inFlight, 0);
    EXPECT_EQ(pipe->m_busyUploadTransfer.load(), 0);
}
}  // namespace
