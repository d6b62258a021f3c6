/* Opens a PDF, counts its pages, prints the text of page 1 and the colour of
 * the centre pixel of page 1 rendered at 72 dpi.
 *
 *   cc page_info.c $(pkg-config --cflags --libs tavi) -o page_info
 *   ./page_info FILE.pdf
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tavi.h>
#include <tavi_bitmap.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: page_info FILE.pdf\n");
    return 2;
  }
  TVD_HANDLE doc = TVD_Open(argv[1], NULL, NULL);
  if (!doc) {
    fprintf(stderr, "cannot open %s (error %u)\n", argv[1], TVD_GetLastError());
    return 1;
  }
  printf("pages: %d\n", TVD_GetPageCount(doc));

  /* Page text is UTF-16; the result counts bytes.  Printed here as ASCII. */
  uint16_t text[4096];
  int bytes = TVD_GetPageText(doc, 1, text, 4096);
  printf("text of page 1: ");
  for (int i = 0; i < bytes / 2 && i < 60; ++i)
    putchar(text[i] >= 32 && text[i] < 127 ? text[i] : ' ');
  printf("\n");

  HBITMAP bitmap = TVD_GetPageBitmap(doc, NULL, 1, 0, 72.0f);
  if (bitmap) {
    BITMAP bm;
    GetObjectA(bitmap, sizeof bm, &bm);
    unsigned char *rows = malloc((size_t)bm.bmWidthBytes * bm.bmHeight);
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight; /* top row first */
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    GetDIBits(NULL, bitmap, 0, bm.bmHeight, rows, &info, DIB_RGB_COLORS);
    const unsigned char *p =
        rows + (size_t)(bm.bmHeight / 2) * bm.bmWidthBytes + 3 * (size_t)(bm.bmWidth / 2);
    printf("page 1: %d x %d pixels, centre pixel rgb(%d, %d, %d)\n", bm.bmWidth, bm.bmHeight, p[2],
           p[1], p[0]);
    free(rows);
    TVD_ReleasePageBitmap(bitmap);
  }
  TVD_Close(doc);
  return 0;
}
