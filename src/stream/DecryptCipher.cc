/*
 * Provides the RC4 keystream and AES-128 CBC block decryption over state the caller owns. For RC4,
 * the key setup fills a 256-byte permutation that each later byte call advances along with two
 * indices. For AES, the key expansion must fill the 44 schedule words before the first block is
 * decrypted, and cbc must hold the previous ciphertext block, or the initial vector at the start.
 * Each block leaves its plaintext in buf from bufIdx up to index 16.
 */
#include "stream/DecryptCipher.h"

#include <array>

#include "util/Wipe.h"

void rc4SetKey(unsigned char *state, const unsigned char *key, int keyLength) {
  for (int i = 0; i < 256; ++i) state[i] = static_cast<unsigned char>(i);
  // An empty key leaves the identity permutation, and key[0] is not read.
  if (keyLength < 1) return;
  unsigned char j = 0;
  int k = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<unsigned char>(j + state[i] + key[k]);
    unsigned char t = state[i];
    state[i] = state[j];
    state[j] = t;
    if (++k == keyLength) k = 0;
  }
}

unsigned char rc4NextByte(unsigned char *x, unsigned char *y, unsigned char *state,
                          unsigned char c) {
  unsigned char x1 = static_cast<unsigned char>(*x + 1);
  unsigned char y1 = static_cast<unsigned char>(state[x1] + *y);
  unsigned char t = state[x1];
  // The swap comes before the output look-up, which may land on one of the two swapped entries.
  state[x1] = state[y1];
  state[y1] = t;
  *x = x1;
  *y = y1;
  return c ^ state[static_cast<unsigned char>(state[x1] + state[y1])];
}

namespace {

constexpr unsigned char xtime(unsigned char a) {
  // A bit shifted out of the top is reduced by XOR with 0x1b: 0x80 gives 0x1b.
  return static_cast<unsigned char>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
}

// Adds up the doublings of a chosen by the bits of b: gfMul(0x80, 3) is 0x80 ^ 0x1b = 0x9b.
constexpr unsigned char gfMul(unsigned char a, unsigned char b) {
  unsigned char r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return r;
}

// The forward S-box: the multiplicative inverse in GF(2^8) followed by the
// affine transform; the inverse S-box is its permutation inverse.
struct SBoxes {
  std::array<unsigned char, 256> fwd{};
  std::array<unsigned char, 256> inv{};
};

constexpr SBoxes makeSBoxes() {
  SBoxes t;
  for (int a = 0; a < 256; ++a) {
    // Zero has no inverse and stands for itself, so its entry becomes 0x63.
    unsigned char inverse = 0;
    if (a) {
      for (int b = 1; b < 256; ++b) {
        if (gfMul(static_cast<unsigned char>(a), static_cast<unsigned char>(b)) == 1) {
          inverse = static_cast<unsigned char>(b);
          break;
        }
      }
    }
    unsigned char s = inverse;
    unsigned char r = inverse;
    // XORs the inverse with its left rotations by 1 to 4 bits. For a = 1 that is 1 ^ 2 ^ 4 ^ 8 ^
    // 16 = 0x1f, and the constant below makes it 0x7c.
    for (int i = 0; i < 4; ++i) {
      r = static_cast<unsigned char>((r << 1) | (r >> 7));
      s ^= r;
    }
    s ^= 0x63;
    t.fwd[a] = s;
    t.inv[s] = static_cast<unsigned char>(a);
  }
  return t;
}

constexpr SBoxes kSBoxes = makeSBoxes();
static_assert(kSBoxes.fwd[0x00] == 0x63 && kSBoxes.fwd[0x53] == 0xed);
static_assert(kSBoxes.inv[0x63] == 0x00 && kSBoxes.inv[0x16] == 0xff);

inline uint32_t subWord(uint32_t w) {
  return (static_cast<uint32_t>(kSBoxes.fwd[w >> 24]) << 24) |
         (static_cast<uint32_t>(kSBoxes.fwd[(w >> 16) & 0xff]) << 16) |
         (static_cast<uint32_t>(kSBoxes.fwd[(w >> 8) & 0xff]) << 8) | kSBoxes.fwd[w & 0xff];
}

void invMixColumn(unsigned char *c) {
  // Every output byte depends on all four inputs, so they are copied before c is overwritten.
  unsigned char a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
  c[0] = gfMul(a0, 14) ^ gfMul(a1, 11) ^ gfMul(a2, 13) ^ gfMul(a3, 9);
  c[1] = gfMul(a0, 9) ^ gfMul(a1, 14) ^ gfMul(a2, 11) ^ gfMul(a3, 13);
  c[2] = gfMul(a0, 13) ^ gfMul(a1, 9) ^ gfMul(a2, 14) ^ gfMul(a3, 11);
  c[3] = gfMul(a0, 11) ^ gfMul(a1, 13) ^ gfMul(a2, 9) ^ gfMul(a3, 14);
}

}  // namespace

void aesInvSubBytes(unsigned char *state) {
  for (int i = 0; i < 16; ++i) state[i] = kSBoxes.inv[state[i]];
}

void aesInvShiftRows(unsigned char *state) {
  // Row r (bytes r, r+4, r+8, r+12) rotates right by r columns.
  unsigned char t[16];
  for (int r = 0; r < 4; ++r) {
    // For r = 1, c = 3 the byte at 13 wraps round to 1.
    for (int c = 0; c < 4; ++c) t[r + 4 * ((c + r) & 3)] = state[r + 4 * c];
  }
  for (int i = 0; i < 16; ++i) state[i] = t[i];
}

void aesInvMixColumns(unsigned char *state) {
  for (int c = 0; c < 4; ++c) invMixColumn(state + 4 * c);
}

void aesAddRoundKey(unsigned char *state, const uint32_t *roundKey) {
  for (int c = 0; c < 4; ++c) {
    uint32_t k = roundKey[c];
    // The high byte belongs to the first row, matching how the key expansion packs its words.
    state[4 * c] ^= static_cast<unsigned char>(k >> 24);
    state[4 * c + 1] ^= static_cast<unsigned char>(k >> 16);
    state[4 * c + 2] ^= static_cast<unsigned char>(k >> 8);
    state[4 * c + 3] ^= static_cast<unsigned char>(k);
  }
}

uint32_t aesInvMixColumnsKey(uint32_t word) {
  unsigned char c[4] = {static_cast<unsigned char>(word >> 24),
                        static_cast<unsigned char>(word >> 16),
                        static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word)};
  invMixColumn(c);
  return (static_cast<uint32_t>(c[0]) << 24) | (static_cast<uint32_t>(c[1]) << 16) |
         (static_cast<uint32_t>(c[2]) << 8) | c[3];
}

void aesExpandDecryptKey(const unsigned char *key, uint32_t *w) {
  unsigned char rcon = 1;
  for (int i = 0; i < 4; ++i) {
    w[i] = (static_cast<uint32_t>(key[4 * i]) << 24) |
           (static_cast<uint32_t>(key[4 * i + 1]) << 16) |
           (static_cast<uint32_t>(key[4 * i + 2]) << 8) | key[4 * i + 3];
  }
  // Each word needs the untransformed word four places back, so InvMixColumns can be applied only
  // after this loop ends.
  for (int i = 4; i < 44; ++i) {
    uint32_t t = w[i - 1];
    if ((i & 3) == 0) {
      // Rotates left by one byte before substituting. Over the ten uses rcon runs 1, 2, 4 up to
      // 0x80, then 0x1b and 0x36.
      t = subWord((t << 8) | (t >> 24)) ^ (static_cast<uint32_t>(rcon) << 24);
      rcon = xtime(rcon);
    }
    w[i] = w[i - 4] ^ t;
  }
  // The middle rounds of the equivalent inverse cipher use InvMixColumns of
  // the round keys.
  for (int i = 4; i < 40; ++i) w[i] = aesInvMixColumnsKey(w[i]);
}

void aesDecryptCbcBlock(AesDecryptState *s, const unsigned char *in, bool last) {
  for (int i = 0; i < 16; ++i) s->state[i] = in[i];
  aesAddRoundKey(s->state, s->w + 40);
  // Round keys are used from the last to the first. Mixing before adding the key is correct only
  // because words 4 to 39 were transformed too.
  for (int round = 9; round >= 1; --round) {
    aesInvSubBytes(s->state);
    aesInvShiftRows(s->state);
    aesInvMixColumns(s->state);
    aesAddRoundKey(s->state, s->w + 4 * round);
  }
  aesInvSubBytes(s->state);
  aesInvShiftRows(s->state);
  aesAddRoundKey(s->state, s->w);

  for (int i = 0; i < 16; ++i) {
    // The old chaining byte must be used before the ciphertext byte replaces it for the next
    // block.
    s->buf[i] = s->state[i] ^ s->cbc[i];
    s->cbc[i] = in[i];
  }
  s->bufIdx = 0;
  if (last) {
    // The padding is removed by moving the data up to the end of the block,
    // so the block always ends at index 16.
    int n = s->buf[15];
    // For n = 5, bytes 0 to 10 move to 5 to 15, from the top down because the ranges overlap. For
    // n = 16 nothing is left to read; a value outside 1 to 16 keeps the whole block.
    if (n >= 1 && n <= 16) {
      for (int i = 15; i >= n; --i) s->buf[i] = s->buf[i - n];
      s->bufIdx = n;
    }
  }
  secureWipeValue(s->state);
}
