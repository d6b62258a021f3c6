/*
 * Builds small encrypted documents in memory, opens them with a password and checks the error code
 * and the encryption settings read. dict() and v4() compose the Encrypt dictionary, open() wraps
 * it in a document and copies the outcome into a Result. The O and U constants fit just one
 * combination of passwords, P, ID and revision, so changing one of these means computing new
 * constants.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pdf/CrossRefTable.h"
#include "pdf/PdfDocument.h"
#include "support/PdfWriter.h"
#include "util/GString.h"

namespace {

// O and U for the owner password "o" and the user password "u", P -4,
// computed with an independent implementation of the standard algorithms.
const char kR3O[] = "2a2f0a1990192c60114730bdcd39f37828a53c89a340dd473c85299dc5258e1c";
const char kR3U[] = "06fe1801286e1d3d5e48258101f589cf00000000000000000000000000000000";
// The same keys with the ID below and metadata left unencrypted.
const char kR3UNoMeta[] = "8fa57bbf86872381ddd6f82c457e3ad900000000000000000000000000000000";
const char kID[] = "0102030405060708090a0b0c0d0e0f10";
// Revision 2 derives both entries in another way than revision 3, so the same passwords need a
// pair of their own.
const char kR2O[] = "853fee3f6550fc3bc212797eaed99cc9be53347583a738e25fdfb1242bf93366";
const char kR2U[] = "c6592f6ce4b632ff36761473894e42b9cf47758b2ef90f981ab9d2f2316d72de";

// keyLength is in bytes. If the document does not open, the fields after error keep their starting
// values, and alg then reads encryptRC4, so error has to be checked first.
struct Result {
  int error;
  int keyLength;
  int version, revision;
  EncryptionAlgorithm alg;
  bool owner;
};

// A null password means that none is given. An empty id leaves the ID out of the trailer, which is
// what kR3U was computed for; otherwise the same string is written twice, since the ID is an array
// of two.
Result open(const std::string &encrypt, const char *user, const char *owner = nullptr,
            const std::string &id = "") {
  PdfWriter w;
  int pages = w.add("<< /Type /Pages /Kids [] /Count 0 >>");
  int enc = w.add(encrypt);
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  std::string extra = "/Encrypt " + PdfWriter::ref(enc);
  if (!id.empty()) extra += " /ID [<" + id + "> <" + id + ">]";
  w.setTrailerExtra(extra);
  std::string data = w.finish();
  std::unique_ptr<GString> u(user ? new GString(user) : nullptr);
  std::unique_ptr<GString> o(owner ? new GString(owner) : nullptr);
  // The document gets a bare pointer into data. data and both passwords are declared before doc
  // and therefore outlive it.
  PdfDocument doc(data.data(), (uint32_t)data.size(), o.get(), u.get());
  Result r{doc.getErrorCode(), 0, 0, 0, encryptRC4, false};
  if (doc.isOk()) {
    const unsigned char *key;
    doc.getXRef()->getEncryption(&key, &r.alg, &r.keyLength);
    r.version = doc.getXRef()->getEncVersion();
    r.revision = doc.getXRef()->getEncRevision();
    r.owner = doc.getXRef()->getOwnerPasswordOk();
  }
  return r;
}

// P is fixed at -4 because it goes into the key, and the O and U constants were computed with it.
std::string dict(const std::string &entries, const char *o = kR3O, const char *u = kR3U) {
  return std::string("<< /Filter /Standard ") + entries + " /O <" + o + "> /U <" + u + "> /P -4 >>";
}

// Streams and strings both name the one crypt filter StdCF, whose entries the caller supplies in
// cf. The outer Length is in bits.
std::string v4(const std::string &cf, const std::string &more = "") {
  return dict("/V 4 /R 4 /Length 128 /CF << /StdCF << " + cf + " >> >> /StmF /StdCF /StrF /StdCF " +
              more);
}

}  // namespace

TEST(SecurityHandler, KeyLengthsAndVersions) {
  Result r2 = open(dict("/V 1 /R 2", kR2O, kR2U), "u");
  EXPECT_EQ(r2.error, 0);
  EXPECT_EQ(r2.keyLength, 5);
  EXPECT_EQ(r2.revision, 2);

  Result r3 = open(dict("/V 2 /R 3 /Length 128"), "u");
  EXPECT_EQ(r3.error, 0);
  EXPECT_EQ(r3.keyLength, 16);
  EXPECT_EQ(r3.version, 2);
  EXPECT_FALSE(r3.owner);

  // A length above 128 bits is clamped to 16 bytes, which the keys fit.
  Result r256 = open(dict("/V 2 /R 3 /Length 256"), "u");
  EXPECT_EQ(r256.error, 0);
  EXPECT_EQ(r256.keyLength, 16);

  // With just the owner password given, the owner flag shows which of the two opened the document.
  Result owner = open(dict("/V 2 /R 3 /Length 128"), nullptr, "o");
  EXPECT_EQ(owner.error, 0);
  EXPECT_TRUE(owner.owner);

  Result aes = open(v4("/CFM /AESV2 /Length 16"), "u");
  EXPECT_EQ(aes.error, 0);
  EXPECT_EQ(aes.alg, encryptAES128);
  // A V 4, R 4 dictionary is reported as version 2, revision 3, so alg is what tells AES from RC4
  // here.
  EXPECT_EQ(aes.version, 2);
  EXPECT_EQ(aes.revision, 3);
  EXPECT_EQ(aes.keyLength, 16);

  // A crypt filter length written in bits.
  EXPECT_EQ(open(v4("/CFM /AESV2 /Length 128"), "u").error, 0);

  Result rc4 = open(v4("/CFM /V2 /Length 16"), "u");
  EXPECT_EQ(rc4.error, 0);
  EXPECT_EQ(rc4.alg, encryptRC4);

  // EncryptMetadata false changes the key.
  std::string noMeta = dict(
      "/V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /V2 /Length 16 >> >> "
      "/StmF /StdCF /StrF /StdCF /EncryptMetadata false",
      kR3O, kR3UNoMeta);
  EXPECT_EQ(open(noMeta, "u", nullptr, kID).error, 0);
  // The same U and ID without the EncryptMetadata entry: the derived key no longer fits, hence
  // error 4.
  EXPECT_EQ(open(dict("/V 2 /R 3 /Length 128", kR3O, kR3UNoMeta), "u", nullptr, kID).error, 4);
}

// Each row is opened with the right user password, so the failure comes from the dictionary. Error
// 4 stands both for a dictionary that is refused and for a key that does not fit, as the wrong
// password at the end shows.
TEST(SecurityHandler, RefusedDictionaries) {
  struct Case {
    const char *what;
    std::string encrypt;
  } cases[] = {
      {"StmF and StrF differ",
       dict("/V 4 /R 4 /CF << /A << /CFM /V2 >> /B << /CFM /V2 >> >> /StmF /A /StrF /B")},
      {"CFM None", v4("/CFM /None")},
      {"48-byte O",
       dict("/V 2 /R 3 /Length 128",
            "2a2f0a1990192c60114730bdcd39f37828a53c89a340dd473c85299dc5258e1c00000000000000000000"
            "000000000000")},
      {"other filter", "<< /Filter /Other /V 2 /R 3 >>"},
      {"revision 5", dict("/V 5 /R 5 /Length 256")},
      {"no P",
       "<< /Filter /Standard /V 2 /R 3 /O <" + std::string(kR3O) + "> /U <" + kR3U + "> >>"},
      // A key length below 5 bytes is read as 5, which these keys do not
      // fit.
      {"Length 0", dict("/V 2 /R 3 /Length 0")},
      {"Length -8", dict("/V 2 /R 3 /Length -8")},
  };
  for (const Case &c : cases) EXPECT_EQ(open(c.encrypt, "u").error, 4) << c.what;
  EXPECT_EQ(open(dict("/V 2 /R 3 /Length 128"), "wrong").error, 4);
}
