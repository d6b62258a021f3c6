// The tavi host program, run as a user runs it, on the qpdf-made fixtures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/Fixtures.h"
#include "support/HostRunner.h"
#include "support/HttpTestServer.h"

namespace {

class HostProgram : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running too, so a build without the program reports
  // skipped tests and not failures.
  void SetUp() override {
    if (access(hostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "the tavi program is not built";
  }
};

TEST_F(HostProgram, Info) {
  std::string out;
  ASSERT_EQ(runHost("info " + fixture("aes-128.pdf") + " --user user --pages", &out), 0);
  // The whole output is compared, so a change in the wording or the order of the lines fails here.
  EXPECT_EQ(out,
            "Pages: 3\n"
            "Version: 1.6\n"
            "Encrypted: AES 128-bit\n"
            "Permissions: print, change, copy, notes, forms, accessibility, assemble\n"
            "Title: Secret title\n"
            "Author: Tavi tests\n"
            "Page 1: 300 x 400 pt, label i\n"
            "Page 2: 400 x 300 pt, label ii\n"
            "Page 3: 180 x 230 pt, label A-7\n");
  ASSERT_EQ(runHost("info " + fixture("rc4-128-restricted.pdf") + " --user user", &out), 0);
  // Both lines are matched as one string with the final newline, which proves that no other
  // permission follows "accessibility".
  EXPECT_NE(out.find("Encrypted: RC4 128-bit\nPermissions: accessibility\n"), std::string::npos);
  ASSERT_EQ(runHost("info " + fixture("rc4-40.pdf") + " --owner owner", &out), 0);
  EXPECT_NE(out.find("Encrypted: RC4 40-bit\n"), std::string::npos);
  ASSERT_EQ(runHost("info " + fixture("objstm.pdf"), &out), 0);
  EXPECT_NE(out.find("Encrypted: no\n"), std::string::npos);
}

// Addresses are recognised by their scheme in any case, as the library
// recognises them.
TEST_F(HostProgram, HttpSchemeInAnyCase) {
  HttpTestServer server;
  HttpTestServer::Route doc;
  doc.body = readFile(fixture("objstm.pdf"));
  server.addRoute("/doc.pdf", doc);
  // The program inherits this environment. A proxy set on the machine would draw the requests away
  // from the local test server.
  for (const char *v : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  ASSERT_TRUE(server.start());
  std::string lower = server.url("/doc.pdf"), out;
  ASSERT_EQ(lower.compare(0, 7, "http://"), 0);
  for (const char *scheme : {"http://", "HTTP://", "Http://"}) {
    std::string url = scheme + lower.substr(7);
    ASSERT_EQ(runHost("info " + url, &out), 0) << url;
    EXPECT_NE(out.find("Pages: "), std::string::npos) << url;
  }
}

TEST_F(HostProgram, FailuresNameTheReason) {
  std::string out;
  // Status 1 means that the document could not be used. Mistakes on the command line give 2, as
  // tested further down.
  EXPECT_EQ(runHost("info " + fixture("rc4-40.pdf"), &out, true), 1);
  EXPECT_NE(out.find("wrong password (the document is encrypted) (error 7002)"), std::string::npos)
      << out;
  EXPECT_EQ(runHost("info " + fixture("rc4-40.pdf") + " --password wrong", &out, true), 1);
  EXPECT_NE(out.find("wrong password"), std::string::npos) << out;
  // This file exists and can be read, so the failure has to come from its content and not from a
  // missing name.
  EXPECT_EQ(runHost("info " + fixture("README.md"), &out, true), 1);
  EXPECT_NE(out.find("not a PDF (error 7001)"), std::string::npos) << out;
  EXPECT_EQ(runHost("info /nonexistent/x.pdf", &out, true), 1);
  EXPECT_NE(out.find("not found"), std::string::npos) << out;
  // A pipe that nobody writes is refused without being opened (opening it
  // would wait for a writer for ever); so is a folder.
  const std::string fifo = ::testing::TempDir() + "tavi-host-fifo";
  // A pipe left by a broken-off run would make mkfifo fail.
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &command : {"info " + fifo, "text " + fifo, "render " + fifo + " x.png",
                                     "info " + ::testing::TempDir()}) {
    EXPECT_EQ(runHost(command, &out, true), 1) << command;
    EXPECT_NE(out.find("not a regular file"), std::string::npos) << command << ": " << out;
  }
  unlink(fifo.c_str());
  // a.pdf need not exist for these. A missing file would give 1, so the expected 2 shows that the
  // arguments are checked before the file is looked for.
  EXPECT_EQ(runHost("info", &out, true), 2);
  EXPECT_EQ(runHost("info a.pdf --bogus", &out, true), 2);
  // --pages belongs to info and is refused by outline. It is also a plain switch, so giving it a
  // value, as below, is an error.
  EXPECT_EQ(runHost("outline a.pdf --pages", &out, true), 2);
  EXPECT_EQ(runHost("frobnicate", &out, true), 2);
  EXPECT_EQ(runHost("info a.pdf --user", &out, true), 2);  // no value
  EXPECT_EQ(runHost("info a.pdf --pages=yes", &out, true), 2);
  // The top-level help names every command.
  ASSERT_EQ(runHost("--help", &out), 0);
  for (const char *cmd :
       {"info", "outline", "meta", "saveas", "render", "text", "fonts", "export", "version"})
    EXPECT_NE(out.find(std::string("tavi ") + cmd), std::string::npos) << cmd;
  for (const char *cmd :
       {"info", "outline", "meta", "saveas", "render", "text", "fonts", "export", "version"}) {
    EXPECT_EQ(runHost(std::string(cmd) + " --help", &out), 0) << cmd;
    // 12 is the length of "usage: tavi " with its final space.
    EXPECT_EQ(out.compare(0, 12, "usage: tavi "), 0) << cmd;
  }
}

TEST_F(HostProgram, PasswordsAndOptionForms) {
  std::string out;
  // --password is tried as the user password, then as the owner password;
  // --opt=value works like --opt value.
  ASSERT_EQ(runHost("info " + fixture("aes-128.pdf") + " --password user", &out), 0);
  EXPECT_NE(out.find("Pages: 3\n"), std::string::npos);
  // "owner" is not the user password of this file, so it gets in only through the second try, as
  // the owner password.
  ASSERT_EQ(runHost("info " + fixture("rc4-40.pdf") + " --password=owner", &out), 0);
  EXPECT_NE(out.find("Encrypted: RC4 40-bit\n"), std::string::npos);
  ASSERT_EQ(runHost("info " + fixture("aes-128.pdf") + " --user=user", &out), 0);
  ASSERT_EQ(runHost("--version", &out), 0);
  EXPECT_EQ(out.compare(0, 5, "tavi "), 0) << out;
  EXPECT_NE(out.find("(library 0."), std::string::npos) << out;
}

TEST_F(HostProgram, OutlineMetaSaveAs) {
  std::string out;
  ASSERT_EQ(runHost("outline " + fixture("rc4-128.pdf") + " --user user", &out), 0);
  // A child is indented by two spaces under its parent. The bytes C3 B6 are one letter, o with two
  // dots, in UTF-8.
  EXPECT_EQ(out, "Chapter one\n  Section\nTw\xC3\xB6\n");
  ASSERT_EQ(runHost("meta " + fixture("objstm.pdf"), &out), 0);
  EXPECT_EQ(out, "<x:xmpmeta>tavi</x:xmpmeta>\n");
  std::string copy = std::string(TAVI_LIBRARY_PATH) + ".host-saveas-test.pdf";
  ASSERT_EQ(runHost("saveas " + fixture("objstm.pdf") + " " + copy, &out), 0);
  // cmp -s prints nothing and ends with 0 only if the files are equal byte for byte, which system
  // passes on as 0.
  EXPECT_EQ(system(("cmp -s " + copy + " " + fixture("objstm.pdf")).c_str()), 0);
  unlink(copy.c_str());
}

}  // namespace
