/*
 * Exercises the window class registry and the cursor loader through plain API calls, with no
 * window created. The class test takes one class through registration, a refused duplicate,
 * look-up and removal, so its steps depend on running in that order. The cursor tests set system
 * cursors, loaded with a null module, against cursors made from the library's own module, where
 * each load gives a handle the caller must destroy.
 */
#include "platform/windows/WinUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

LRESULT __stdcall nothing(HWND, UINT, WPARAM, LPARAM) {
  return 0;
}

TEST(WindowClass, RegisterLookUpUnregister) {
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW;
  wc.lpfnWndProc = nothing;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(5));
  char name[] = "TestClassOne";
  wc.lpszClassName = name;
  ATOM atom = RegisterClassA(&wc);
  ASSERT_NE(atom, 0);
  name[0] = 'X';                      // the registry keeps its own copy of the name
  wc.lpszClassName = "testclassone";  // names match without case
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  WNDCLASSA got;
  ASSERT_TRUE(GetClassInfoA(nullptr, "TESTCLASSONE", &got));
  EXPECT_EQ(got.style, static_cast<UINT>(CS_HREDRAW));
  EXPECT_EQ(got.lpfnWndProc, nothing);
  EXPECT_STREQ(got.lpszClassName, "TestClassOne");

  EXPECT_TRUE(UnregisterClassA("testClassOne", nullptr));
  // The first call already removed the class, so the same name now fails with its own error code.
  EXPECT_FALSE(UnregisterClassA("testClassOne", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
  EXPECT_FALSE(GetClassInfoA(nullptr, "TestClassOne", &got));

  WNDCLASSA bad = {};
  // The zeroed structure leaves lpfnWndProc null, and a class without a procedure is refused.
  bad.lpszClassName = "NoProcedure";
  EXPECT_EQ(RegisterClassA(&bad), 0);
  EXPECT_EQ(RegisterClassA(nullptr), 0);
}

TEST(Cursor, SystemCursorsAreSharedAndOwnOnesNeedAResource) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
  EXPECT_NE(LoadCursorA(nullptr, IDC_IBEAM), nullptr);
  EXPECT_NE(LoadCursorA(nullptr, IDC_APPSTARTING), nullptr);
  EXPECT_TRUE(DestroyCursor(arrow));
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(12345)), nullptr);
  // The library carries no cursor resource of this number.
  EXPECT_EQ(LoadCursorA(platformLibraryModule(), MAKEINTRESOURCEA(999)), nullptr);
  EXPECT_FALSE(DestroyCursor(nullptr));
}

TEST(Cursor, TheLibrarysCursorsAreMadeFromTheirDescriptions) {
  struct Case {
    int id;
    int hotX, hotY;
  } cases[] = {{901, 5, 0}, {902, 8, 8}, {903, 8, 8}, {904, 8, 8},
               {909, 6, 6}, {910, 6, 6}, {911, 6, 6}};
  // Holds the pictures of earlier rounds; comparing whole vectors against it reveals two ids that
  // share one picture.
  std::vector<std::vector<unsigned char>> pictures;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    HCURSOR cursor = LoadCursorA(platformLibraryModule(), MAKEINTRESOURCEA(c.id));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(platformCursorId(cursor), c.id);
    PlatformCursorPicture picture;
    ASSERT_TRUE(platformCursorPicture(cursor, &picture));
    EXPECT_EQ(picture.width, 16);
    EXPECT_EQ(picture.height, 16);
    EXPECT_EQ(picture.hotX, c.hotX);
    EXPECT_EQ(picture.hotY, c.hotY);
    // One byte per pixel, 256 in all, copied because the comparison outlives the cursor, which is
    // destroyed at the end of the round.
    std::vector<unsigned char> pixels(picture.pixels, picture.pixels + 16 * 16);
    // Each picture has an outline and a filling, and differs from the others.
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), 1), 0);
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), 2), 0);
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), pixels), 0);
    pictures.push_back(pixels);
    // A second load is a cursor of its own.
    HCURSOR again = LoadCursorA(platformLibraryModule(), MAKEINTRESOURCEA(c.id));
    // The first cursor is still alive here, so different handles prove that the loads are not
    // shared.
    EXPECT_NE(again, cursor);
    EXPECT_TRUE(DestroyCursor(again));
    EXPECT_TRUE(DestroyCursor(cursor));
    // The handle died one line above, so a second destroy must report failure.
    EXPECT_FALSE(DestroyCursor(cursor));
  }
  PlatformCursorPicture picture;
  EXPECT_FALSE(platformCursorPicture(LoadCursorA(nullptr, IDC_ARROW), &picture));
}

}  // namespace
