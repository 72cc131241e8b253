// fuzz-layer: components
// Bytes a script hands the DES modes: the first byte picks the mode, then
// an 8-byte key, an 8-byte IV and the data. Decrypting any data stays inside
// its buffer and answers at most its length; whatever is encrypted decrypts
// back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "components/des/des_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 17) return 0;
    const bool cbc = data[0] & 1;
    const uint8_t* key = data + 1;
    const uint8_t* iv = (data[0] & 2) ? data + 9 : nullptr;
    const uint8_t* in = data + 17;
    const int64_t n = static_cast<int64_t>(size - 17);

    // Exactly the room the modes need, so a write past it is caught.
    std::vector<uint8_t> plain(static_cast<size_t>(n > 0 ? n : 1));
    int64_t got = cbc ? Des_CbcDecrypt(plain.data(), in, n, key, iv)
                      : Des_EcbDecrypt(plain.data(), in, n, key);
    if (got < 0 || got > n || (got > 0 && n % 8 != 0)) std::abort();

    std::vector<uint8_t> cipher(static_cast<size_t>(n - n % 8 + 8));
    int64_t length = cbc ? Des_CbcEncrypt(cipher.data(), in, n, key, iv)
                         : Des_EcbEncrypt(cipher.data(), in, n, key);
    if (length != n - n % 8 + 8) std::abort();
    std::vector<uint8_t> back(static_cast<size_t>(length));
    int64_t again = cbc ? Des_CbcDecrypt(back.data(), cipher.data(), length, key, iv)
                        : Des_EcbDecrypt(back.data(), cipher.data(), length, key);
    if (again != n || (n > 0 && std::memcmp(back.data(), in, static_cast<size_t>(n)) != 0))
        std::abort();
    return 0;
}
