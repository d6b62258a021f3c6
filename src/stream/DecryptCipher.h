// The two ciphers of the standard security handler, decryption only: RC4
// with keys of 1 to 16 bytes, and AES-128 in CBC mode.
#pragma once

#include <cstdint>

// The RC4 key schedule over a 256-byte state.  A key length below 1 leaves
// the identity permutation.
void rc4SetKey(unsigned char *state, const unsigned char *key, int keyLength);

// One step of the RC4 generator: returns c XOR the next key-stream byte.
unsigned char rc4NextByte(unsigned char *x, unsigned char *y, unsigned char *state,
                          unsigned char c);

// AES-128 decryption in CBC mode.  w is the decryption key schedule, cbc the
// previous ciphertext block (first the initialisation vector), buf the block
// just decrypted with bufIdx its first unread byte (16: used up).
struct AesDecryptState {
  uint32_t w[44];
  unsigned char state[16];
  unsigned char cbc[16];
  unsigned char buf[16];
  int bufIdx;
};

// Fills the 44-word decryption key schedule from a 16-byte key.
void aesExpandDecryptKey(const unsigned char *key, uint32_t *w);

// Decrypts one 16-byte block into s->buf and moves the chaining block on.  On
// the last block of the data its padding is removed: a final byte n of 1 to
// 16 drops the last n bytes (bufIdx then starts at n); 0 or a value above 16
// drops nothing.
void aesDecryptCbcBlock(AesDecryptState *s, const unsigned char *in, bool last);

// The inverse cipher's steps over a 16-byte state (column-major), exposed for
// the tests.
void aesInvSubBytes(unsigned char *state);
void aesInvShiftRows(unsigned char *state);
void aesInvMixColumns(unsigned char *state);
void aesAddRoundKey(unsigned char *state, const uint32_t *roundKey);
// InvMixColumns applied to one round-key word (the equivalent inverse cipher
// runs its middle rounds with keys transformed this way).
uint32_t aesInvMixColumnsKey(uint32_t word);
