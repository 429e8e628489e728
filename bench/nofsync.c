/* Preloaded into kickpose by bench/bench.py to measure a run without its per-file flush to disk:
 * fsync and fdatasync return at once, as if the bytes had reached the disk.  Never shipped. */
int fsync(int fd) {
  (void)fd;
  return 0;
}

int fdatasync(int fd) {
  (void)fd;
  return 0;
}
