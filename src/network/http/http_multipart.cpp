// A multipart/form-data body: the owner's form fields and the file field in
// a prefix kept in memory, the file itself streamed in blocks, and a suffix.
#include "network/http/http_client.h"
#include "network/pipe/base_cmd.h"
#include "platform/base/mem.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/file.h"
#include "platform/text/str.h"

namespace {
const char kContentType[] =
    "multipart/form-data; boundary=---------------------------7dd3963511552";
const char kDelimiter[] = "-----------------------------7dd3963511552";
const char kSuffix[] = "\r\n-----------------------------7dd3963511552--\r\n";

// Appends n bytes of text; false when out of memory.
bool Put(CByteBuffer* out, const char* text, int64_t n) {
    return n <= 0 || out->Append(text, n) >= 0;
}
bool Put(CByteBuffer* out, const char* text) { return Put(out, text, Str_Len(text)); }

// One form field for each "name:value" item between the ";" separators.
bool PutFormFields(CByteBuffer* out, const char* fields) {
    const char* item = fields;
    while (item && *item) {
        const char* end = Str_Chr(item, ';');
        int64_t length = end ? end - item : Str_Len(item);
        if (length > 0) {
            const char* colon = nullptr;
            for (int64_t i = 0; i < length && !colon; ++i)
                if (item[i] == ':') colon = item + i;
            int64_t nameLength = colon ? colon - item : length;
            const char* value = colon ? colon + 1 : item + length;
            bool ok = Put(out, kDelimiter) && Put(out, "\r\n") &&
                      Put(out, "Content-Disposition: form-data; name=\"") &&
                      Put(out, item, nameLength) && Put(out, "\"\r\n\r\n") &&
                      Put(out, value, item + length - value) && Put(out, "\r\n");
            if (!ok) return false;
        }
        item = end ? end + 1 : nullptr;
    }
    return true;
}

// "field:file name@content type"; without "@" the whole text is the type.
bool PutFileField(CByteBuffer* out, const char* field) {
    if (!field || !*field) return true;
    const char* colon = Str_Chr(field, ':');
    const char* nameStart = colon ? colon + 1 : field + Str_Len(field);
    const char* at = Str_Chr(nameStart, '@');
    const char* nameEnd = at ? at : nameStart + Str_Len(nameStart);
    const char* type = at ? at + 1 : field;
    return Put(out, kDelimiter) && Put(out, "\r\n") &&
           Put(out, "Content-Disposition: form-data; name=\"") &&
           Put(out, field, (colon ? colon : nameStart) - field) && Put(out, "\"; filename=\"") &&
           Put(out, nameStart, nameEnd - nameStart) && Put(out, "\"\r\n") &&
           Put(out, "Content-Type: ") && Put(out, type) && Put(out, "\r\n\r\n");
}

char* DupBytes(const CByteBuffer& bytes) {
    auto* text = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(bytes.GetLength()) + 1));
    if (!text) return nullptr;
    Mem_Copy(text, bytes.GetData(), static_cast<uint64_t>(bytes.GetLength()));
    text[bytes.GetLength()] = 0;
    return text;
}
}  // namespace

int64_t CHttpClient::BuildMultipart(CHttpVessel* vessel, const WChar* path) {
    if (!vessel) return -1;
    vessel->m_method = kHttpPost;
    vessel->m_body.Reset();
    if (vessel->m_bodyFile) File_Close(vessel->m_bodyFile);
    vessel->m_bodyFile = nullptr;
    FileHandle* file = nullptr;
    if (path) {
        // The page's file, held while the body is sent: it counts among the
        // descriptors pages hold (descriptor_gate.h).
        PageDescriptors page;
        file = File_Open(path, 0);
    }
    if (!file) return -1;
    int64_t size = File_GetSize(file);
    if (size <= 0) {
        File_Close(file);
        return size;
    }
    vessel->SetHeader("Content-Type", kContentType);

    CBaseCmd* owner = vessel->m_owner;
    CByteBuffer prefix(1024);
    bool built = PutFormFields(&prefix, owner ? owner->GetFormFields() : nullptr) &&
                 PutFileField(&prefix, owner ? owner->GetFileField() : nullptr);
    // Cutting an over-long prefix would send a broken form: refuse it whole.
    if (!built || prefix.GetLength() > kMultipartPrefixMax) {
        File_Close(file);
        return -1;
    }
    Mem_Free(vessel->m_multipartPrefix);
    Mem_Free(vessel->m_multipartSuffix);
    vessel->m_multipartPrefix = DupBytes(prefix);
    vessel->m_multipartSuffix = Str_Dup(kSuffix);
    if (!vessel->m_multipartPrefix || !vessel->m_multipartSuffix) {
        File_Close(file);
        return -1;
    }
    if (owner) owner->SetTransferTotal(size);
    char length[24];
    Str_NFormat(length, sizeof length, "%lld",
                static_cast<long long>(size + prefix.GetLength() + Str_Len(kSuffix)));
    vessel->SetHeader("Content-Length", length);
    vessel->m_bodyFile = file;
    vessel->m_state = kVesselReady;
    return size;
}
