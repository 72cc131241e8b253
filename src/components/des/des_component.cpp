/*
 * Exposes the DES cipher to scripts. Each of the four entry points reads its byte arguments.
 * Encrypt or Decrypt then sizes a fresh output buffer, checks the key and IV lengths, runs the ECB
 * or CBC routine and hands the buffer to the script's result. A single buffer, g_output, serves
 * every call and instance, so each call frees the previous result before making its own, and
 * Release frees the last one. A failed check still sets a result, with length 0.
 */
#include "components/des/des_component.h"

#include "components/common/feature_component.h"
#include "components/des/des_cipher.h"
#include "platform/base/mem.h"

namespace {

// These are the mode values scripts pass as the first argument of DES_Encrypt and DES_Decrypt; any
// other value leaves the output length at 0.
enum Mode : int64_t { kEcb = 1, kCbc = 2 };

// The last result: freed and replaced by every call, freed when the last
// instance goes.
uint8_t* g_output = nullptr;

struct Bytes {
    const uint8_t* data = nullptr;
    int64_t length = 0;
};

// A byte argument; any other type counts as absent.
Bytes BytesAt(const _tagDISPPARAMS* params, int64_t index) {
    const _tagVARIANT* v = Params_At(params, index);
    // A missing argument, another type, a null pointer or a length of 0 or less all give an empty
    // Bytes; empty data still encrypts to one block of padding, while an empty key fails
    // UsableKey.
    if (!v || v->type != kVarBytes || !v->byref || v->length <= 0) return {};
    return {static_cast<const uint8_t*>(v->byref), v->length};
}

void FreeOutput() {
    g_output = static_cast<uint8_t*>(Mem_Free(g_output));
}

// Replaces the output buffer with one of size bytes (null when it cannot be had).
uint8_t* NewOutput(int64_t size) {
    FreeOutput();
    // A size of 0 or less leaves g_output null, and the callers treat a null buffer as failure.
    if (size > 0) g_output = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint64_t>(size)));
    return g_output;
}

void SetResult(_tagVARIANT* result, int64_t length) {
    // A null buffer is reported with length 0, whatever length was computed.
    if (result) Variant_SetBytes(result, g_output, g_output ? length : 0);
}

// The key and IV the cipher can use: a key of 8 bytes or more (its first 8
// count), an IV of none or of 8 bytes or more.
bool UsableKey(const Bytes& key) {
    return key.length >= kDesBlockBytes;
}
bool UsableIv(const Bytes& iv) {
    return iv.length == 0 || iv.length >= kDesBlockBytes;
}

void Encrypt(int64_t mode, const Bytes& data, const Bytes& key, const Bytes& iv,
             _tagVARIANT* result) {
    // This is room for the whole blocks plus one block for the padding: 13 bytes of data give 13 -
    // 5 + 8 = 16, and 16 bytes give 24.
    uint8_t* out = NewOutput(data.length - data.length % kDesBlockBytes + kDesBlockBytes);
    int64_t length = 0;
    // ECB never reads the IV, so only CBC checks it.
    if (out && UsableKey(key) && (mode == kEcb || UsableIv(iv))) {
        if (mode == kEcb) length = Des_EcbEncrypt(out, data.data, data.length, key.data);
        if (mode == kCbc) length = Des_CbcEncrypt(out, data.data, data.length, key.data, iv.data);
    }
    SetResult(result, length);
}

void Decrypt(int64_t mode, const Bytes& data, const Bytes& key, const Bytes& iv,
             _tagVARIANT* result) {
    // Decryption never grows the data, so data.length bytes suffice; empty data gets no buffer and
    // therefore a 0 result.
    uint8_t* out = NewOutput(data.length);
    int64_t length = 0;
    if (out && UsableKey(key) && (mode == kEcb || UsableIv(iv))) {
        if (mode == kEcb) length = Des_EcbDecrypt(out, data.data, data.length, key.data);
        if (mode == kCbc) length = Des_CbcDecrypt(out, data.data, data.length, key.data, iv.data);
    }
    SetResult(result, length);
}

int DesEncrypt(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    // Argument 0 is the mode, 1 the data, 2 the key and 3 the IV; an absent IV reaches the cipher
    // as null, which it takes as eight zero bytes.
    Encrypt(Params_GetLong(p, 0), BytesAt(p, 1), BytesAt(p, 2), BytesAt(p, 3), result);
    return 1;
}

int DesDecrypt(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    Decrypt(Params_GetLong(p, 0), BytesAt(p, 1), BytesAt(p, 2), BytesAt(p, 3), result);
    return 1;
}

// The CBC-only entries take no mode, so data, key and IV move down to arguments 0, 1 and 2.
int DesCbcEncrypt(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    Encrypt(kCbc, BytesAt(p, 0), BytesAt(p, 1), BytesAt(p, 2), result);
    return 1;
}

int DesCbcDecrypt(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    Decrypt(kCbc, BytesAt(p, 0), BytesAt(p, 1), BytesAt(p, 2), result);
    return 1;
}

const ComponentMethod kTable[] = {
    {u"DES_Encrypt", DesEncrypt, nullptr},
    {u"DES_Decrypt", DesDecrypt, nullptr},
    {u"DES_CBC_Encrypt", DesCbcEncrypt, nullptr},
    {u"DES_CBC_Decrypt", DesCbcDecrypt, nullptr},
    {nullptr, nullptr, nullptr},
};
// There is one signature per table entry, in the same order as kTable.
const FeatureSignature kSignatures[] = {
    {"1444", 3},
    {"1444", 3},
    {"444", 3},
    {"444", 3},
};
const FeatureMethods kMethods = Feature_Methods(kTable, kSignatures);

// This runs when the last instance goes and frees the last result.
int Release(void*) {
    FreeOutput();
    return 1;
}

}  // namespace

int RegisterDESComponent() {
    return Feature_Register<kMethods>(u"DES", Feature_PlainHandle, Release, u"this is a DES addin",
                                      u"1.0.0");
}
