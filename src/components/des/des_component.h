#pragma once
// The "DES" component: scripts encrypt and decrypt byte buffers in ECB or
// CBC mode with the padding of des_cipher.h.
//
//   0 "DES_Encrypt"      mode (1 ECB, 2 CBC), data, key [, IV]
//   1 "DES_Decrypt"      mode, data, key [, IV]
//   2 "DES_CBC_Encrypt"  data, key, IV
//   3 "DES_CBC_Decrypt"  data, key, IV
//
// Every result is bytes owned by the component, valid until its next call.
// Bad input gives an empty result (length 0): an unknown mode, data to
// decrypt that is empty, not whole blocks or not padded, and a key shorter
// than 8 bytes or an IV of 1 to 7 bytes, which the cipher would read past.
// An IV of no bytes is no IV, the same as eight zero bytes.

// Registers the class (static, "this is a DES addin", "1.0.0"); 1.
int RegisterDESComponent();
