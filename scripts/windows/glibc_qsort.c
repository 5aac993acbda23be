/* glibc's qsort for libimagequant's Windows build (scripts/build-windows-libraries.sh compiles the
 * library with -Dqsort=kestrel_glibc_qsort). libimagequant orders its palette by popularity with a
 * comparison that never answers "equal" (ties answer "after"), so where colours of equal popularity
 * end up depends on the sort's order of comparisons, not only on the comparison. glibc's qsort is a
 * merge sort that halves as below and takes the left item unless the comparison says it comes after;
 * Windows' C runtime sorts otherwise, and the same picture got its palette in another order there.
 * With this sort the Windows programs write the Linux programs' bytes. */
#include <stdlib.h>
#include <string.h>

typedef int (*Compare)(const void*, const void*);

static void merge_sort(char* items, char* scratch, size_t count, size_t size, Compare compare) {
  if (count < 2) return;
  const size_t left = count / 2;
  char* const right = items + left * size;
  merge_sort(items, scratch, left, size, compare);
  merge_sort(right, scratch, count - left, size, compare);
  size_t i = 0, j = 0, k = 0;
  while (i < left && j < count - left) {
    const char* const from = compare(items + i * size, right + j * size) <= 0 ? items + i++ * size : right + j++ * size;
    memcpy(scratch + k++ * size, from, size);
  }
  memcpy(scratch + k * size, items + i * size, (left - i) * size);
  k += left - i;
  memcpy(scratch + k * size, right + j * size, (count - left - j) * size);
  memcpy(items, scratch, count * size);
}

void kestrel_glibc_qsort(void* base, size_t count, size_t size, Compare compare) {
  if (count < 2 || size == 0) return;
  char* const scratch = malloc(count * size);
  if (scratch) {
    merge_sort(base, scratch, count, size, compare);
    free(scratch);
    return;
  }
  /* Out of memory, where glibc falls back to a quicksort: an insertion sort by swaps of neighbours,
   * the same order for every comparison that is consistent, and needing no room. */
  char* const items = base;
  for (size_t i = 1; i < count; ++i) {
    for (size_t j = i; j > 0 && compare(items + (j - 1) * size, items + j * size) > 0; --j) {
      char* const a = items + (j - 1) * size;
      char* const b = items + j * size;
      for (size_t byte = 0; byte < size; ++byte) {
        const char t = a[byte];
        a[byte] = b[byte];
        b[byte] = t;
      }
    }
  }
}
