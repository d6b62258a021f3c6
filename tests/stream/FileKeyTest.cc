/*
 * Checks password handling and file key derivation against two known encryption dictionaries, one
 * of revision 2 and one of revision 3. Hex text is turned into the byte strings the functions
 * take, and derive() gathers the success flag, the owner flag and the key for comparison. Other
 * tests call checkUserKey directly, changing one input of a working set at a time so that a
 * failure can only come from that input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "stream/FileKey.h"
#include "support/HexText.h"
#include "util/GString.h"

namespace {

using hextest::hex;

std::unique_ptr<GString> unhex(const std::string &s) {
  std::string bytes = hextest::unhex(s);
  return std::make_unique<GString>(bytes.data(), (int)bytes.size());
}

// Encryption dictionaries written by an independent tool for the user
// password "user" and the owner password "owner", with the file keys it
// reported.
struct Vector {
  // keyLength counts bytes, so kRev2's 5 goes with ten hex digits in key. The strings o, u and key
  // are all hex text.
  int version, revision, keyLength;
  const char *o, *u;
  const char *key;
};

// Both vectors were made with this file identifier, which enters the key, so it cannot be changed
// without new vectors.
const char kFileID[] = "53a62b9e71bca7307edeac5ed2bfabb8";

const Vector kRev2 = {1,
                      2,
                      5,
                      "94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f",
                      "79b1f75c892e7a7e90c7b5c36c23403bdf73626ca1630848b8f110758d546058",
                      "11bf321951"};
const Vector kRev3 = {2,
                      3,
                      16,
                      "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
                      "098238e29836267f385dc5055a04058a0122456a91bae5134273a6db134c87c4",
                      "8a0fb82ef9863e895461999807bbdd6d"};

// The key is hex text, and is empty when no password fits.
struct Outcome {
  bool ok;
  bool owner;
  std::string key;
};

// A null password is passed on as a null GString, which means "not given" and differs from an
// empty password.
Outcome derive(const Vector &v, const char *ownerPw, const char *userPw,
               bool encryptMetadata = true) {
  auto o = unhex(v.o), u = unhex(v.u), id = unhex(kFileID);
  std::unique_ptr<GString> op(ownerPw ? new GString(ownerPw) : nullptr);
  std::unique_ptr<GString> up(userPw ? new GString(userPw) : nullptr);
  unsigned char key[16];
  // Starts as true, so the tests that expect false also show that deriveFileKey sets the flag
  // itself.
  bool owner = true;
  bool ok = deriveFileKey(v.version, v.revision, v.keyLength, o.get(), u.get(), -4, id.get(),
                          op.get(), up.get(), key, encryptMetadata, &owner);
  // Only the first keyLength bytes of the buffer are compared; for kRev2 the other 11 are not part
  // of the key.
  return {ok, owner, ok ? hex(key, v.keyLength) : ""};
}

}  // namespace

TEST(FileKey, PasswordsOpenBothRevisions) {
  for (const Vector *v : {&kRev2, &kRev3}) {
    Outcome user = derive(*v, nullptr, "user");
    EXPECT_TRUE(user.ok);
    EXPECT_FALSE(user.owner);
    EXPECT_EQ(user.key, v->key);

    // The owner password must lead to the same file key as the user password; only the owner flag
    // differs.
    Outcome owner = derive(*v, "owner", nullptr);
    EXPECT_TRUE(owner.ok);
    EXPECT_TRUE(owner.owner);
    EXPECT_EQ(owner.key, v->key);

    // A wrong owner password falls back to the user password.
    Outcome fallback = derive(*v, "wrong", "user");
    EXPECT_TRUE(fallback.ok);
    EXPECT_FALSE(fallback.owner);

    EXPECT_FALSE(derive(*v, "wrong", "wrong").ok);
    EXPECT_FALSE(derive(*v, nullptr, nullptr).ok);
    // The metadata flag changes the key, so the check fails with it off.
    EXPECT_FALSE(derive(*v, nullptr, "user", false).ok);
  }
}

TEST(FileKey, OtherRevisionsAndBadKeysFail) {
  auto o = unhex(kRev3.o), u = unhex(kRev3.u), id = unhex(kFileID);
  GString pw("user");
  unsigned char key[16];
  // Everything else is taken from the working revision 3 vector, so the revision alone causes the
  // refusal.
  for (int revision : {1, 4, 5, 6}) {
    EXPECT_FALSE(checkUserKey(2, revision, 16, o.get(), u.get(), -4, id.get(), &pw, key, true));
  }
  // 17 is one more than the key buffer holds, so it must be refused before anything is written
  // there.
  for (int keyLength : {0, -1, 17}) {
    EXPECT_FALSE(checkUserKey(2, 3, keyLength, o.get(), u.get(), -4, id.get(), &pw, key, true));
  }
  // An owner entry of three bytes, where the vectors have 32.
  GString shortKey("abc");
  EXPECT_FALSE(checkUserKey(2, 3, 16, &shortKey, u.get(), -4, id.get(), &pw, key, true));
}

// A password longer than 32 bytes is cut to 32: "user" completed with the
// padding by hand, then more bytes.
TEST(FileKey, LongPasswordIsCut) {
  std::string pw = "user";
  // Four bytes of "user" and 28 of padding fill the 32 exactly, so the tail must have no effect
  // and the key equals that of plain "user".
  pw.append((const char *)kPasswordPadding, 28);
  pw += "ignored tail";
  GString longPw(pw.data(), (int)pw.size());
  auto o = unhex(kRev3.o), u = unhex(kRev3.u), id = unhex(kFileID);
  unsigned char key[16];
  EXPECT_TRUE(checkUserKey(2, 3, 16, o.get(), u.get(), -4, id.get(), &longPw, key, true));
  EXPECT_EQ(hex(key, 16), kRev3.key);
}
