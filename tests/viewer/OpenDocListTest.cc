#include "viewer/OpenDocList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Documents are only compared by address here.
ViewerDocument *fakeDoc(int i) {
  return reinterpret_cast<ViewerDocument *>(static_cast<uintptr_t>(0x1000 * i));
}
HWND fakeWindow(int i) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10 * i));
}

class OpenDocListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = openDocList;
    clearOpenDocList();
  }
  void TearDown() override {
    for (OpenDocEntry *e = openDocList.head; e;) {
      OpenDocEntry *next = e->next;
      delete e;
      e = next;
    }
    openDocList = saved;
  }
  std::vector<OpenDocEntry *> entries() {
    std::vector<OpenDocEntry *> v;
    for (OpenDocEntry *e = openDocList.head; e; e = e->next) v.push_back(e);
    return v;
  }
  OpenDocList saved;
};

TEST_F(OpenDocListTest, AppendAndFind) {
  EXPECT_EQ(findOpenDoc(0), nullptr);
  OpenDocEntry *a = appendOpenDoc(fakeDoc(1));
  OpenDocEntry *b = appendOpenDoc(fakeDoc(2));
  EXPECT_EQ(openDocList.head, a);
  EXPECT_EQ(openDocList.tail, b);
  EXPECT_EQ(a->zoom, 72.0f);
  EXPECT_EQ(a->window, nullptr);
  EXPECT_EQ(a->firstPage, 0);
  EXPECT_EQ(a->isExtraView, 0);
  EXPECT_EQ(findOpenDoc(handleOfDocument(fakeDoc(2))), b);
  EXPECT_EQ(findOpenDoc(handleOfDocument(fakeDoc(3))), nullptr);
  EXPECT_EQ(findOpenDoc(0), nullptr);
  EXPECT_EQ(findOpenDocByWindow(nullptr), nullptr);
}

TEST_F(OpenDocListTest, ExtraViewsLinkAfterTheFirstEntry) {
  OpenDocEntry *a = appendOpenDoc(fakeDoc(1));
  OpenDocEntry *b = appendOpenDoc(fakeDoc(2));
  a->window = fakeWindow(1);
  a->zoom = 144.0f;
  a->firstPage = 3;
  OpenDocEntry *a2 = addExtraView(a);
  a2->window = fakeWindow(2);
  EXPECT_EQ(entries(), (std::vector<OpenDocEntry *>{a, a2, b}));
  EXPECT_EQ(a2->zoom, 0.0f);
  EXPECT_EQ(a2->firstPage, 0);
  EXPECT_EQ(a2->lastPage, -1);
  EXPECT_EQ(a2->isExtraView, 1);
  EXPECT_EQ(a2->document, a->document);
  // An extra view of the tail entry becomes the tail.
  OpenDocEntry *b2 = addExtraView(b);
  EXPECT_EQ(openDocList.tail, b2);

  EXPECT_EQ(findOpenDoc(handleOfDocument(fakeDoc(1))), a);
  EXPECT_EQ(findOpenDocByWindow(fakeWindow(1)), a);
  EXPECT_EQ(findOpenDocByWindow(fakeWindow(2)), a2);

  // Detaching the tail's extra view moves the tail back.
  detachOpenDocEntry(b2);
  EXPECT_EQ(openDocList.tail, b);
  // A first entry only loses its window.
  detachOpenDocEntry(a);
  EXPECT_EQ(a->window, nullptr);
  EXPECT_EQ(entries(), (std::vector<OpenDocEntry *>{a, a2, b}));
  detachOpenDocEntry(a2);
  EXPECT_EQ(entries(), (std::vector<OpenDocEntry *>{a, b}));
}

std::vector<HWND> detached;

// Stands for the viewer's answer to its detach message: its entry lets the
// document go, which frees an extra view's entry.
void viewerDetach(HWND window, TVD_HANDLE) {
  detached.push_back(window);
  detachOpenDocEntry(findOpenDocByWindow(window));
}

TEST_F(OpenDocListTest, RemoveDetachesEveryWindowThenUnlinks) {
  OpenDocEntry *a = appendOpenDoc(fakeDoc(1));
  OpenDocEntry *b = appendOpenDoc(fakeDoc(2));
  a->window = fakeWindow(1);
  OpenDocEntry *a2 = addExtraView(a);
  a2->window = fakeWindow(2);
  OpenDocEntry *a3 = addExtraView(a);
  a3->window = fakeWindow(3);
  detached.clear();
  EXPECT_TRUE(removeOpenDoc(handleOfDocument(fakeDoc(1)), viewerDetach));
  EXPECT_EQ(detached, (std::vector<HWND>{fakeWindow(1), fakeWindow(3), fakeWindow(2)}));
  EXPECT_EQ(entries(), (std::vector<OpenDocEntry *>{b}));
  EXPECT_EQ(openDocList.tail, b);
  EXPECT_FALSE(removeOpenDoc(handleOfDocument(fakeDoc(1)), viewerDetach));

  // Without windows and without a detach that frees anything, the entries
  // of the handle still go, the tail included.
  OpenDocEntry *c = appendOpenDoc(fakeDoc(3));
  addExtraView(c);
  EXPECT_TRUE(removeOpenDoc(handleOfDocument(fakeDoc(3)), nullptr));
  EXPECT_EQ(entries(), (std::vector<OpenDocEntry *>{b}));
  EXPECT_EQ(openDocList.tail, b);
  EXPECT_TRUE(removeOpenDoc(handleOfDocument(fakeDoc(2)), nullptr));
  EXPECT_EQ(openDocList.head, nullptr);
  EXPECT_EQ(openDocList.tail, nullptr);
}

// What a detach sees of the list: whether another thread can take the
// list's lock meanwhile (a thread that holds a document's lock and looks the
// list up must not wait on the close), and whether the closing document is
// still found by its handle.
struct DetachView {
  std::atomic<bool> listTaken{false};
  bool listFree = false;
  bool foundByHandle = true;
  std::thread other;
};
DetachView detachView;

void lookingDetach(HWND window, TVD_HANDLE handle) {
  detachView.other = std::thread([] {
    auto lock = lockOpenDocList();
    detachView.listTaken = true;
  });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!detachView.listTaken && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  detachView.listFree = detachView.listTaken;
  detachView.foundByHandle = findOpenDoc(handle) != nullptr;
  detachOpenDocEntry(findOpenDocByWindow(window));
}

TEST_F(OpenDocListTest, WindowsAreDetachedWithoutTheListsLockAndTheClosingDocumentIsNotFound) {
  OpenDocEntry *a = appendOpenDoc(fakeDoc(1));
  a->window = fakeWindow(1);
  EXPECT_TRUE(removeOpenDoc(handleOfDocument(fakeDoc(1)), lookingDetach));
  detachView.other.join();
  EXPECT_TRUE(detachView.listFree);
  EXPECT_FALSE(detachView.foundByHandle);
  EXPECT_EQ(openDocList.head, nullptr);
}

}  // namespace
