/* Preloaded into kickpose by bench/bench.py to measure a run without its per-file flush to disk:
 * fsync, fdatasync and sync_file_range return at once, as if the bytes had reached the disk.
 * Never shipped. */
int fsync(int fd) {
  (void)fd;
  return 0;
}

int fdatasync(int fd) {
  (void)fd;
  return 0;
}

/* The early writeback that kickpose starts while writing a large file belongs to the same flush. */
int sync_file_range(int fd, long long offset, long long nbytes, unsigned int flags) {
  (void)fd, (void)offset, (void)nbytes, (void)flags;
  return 0;
}
