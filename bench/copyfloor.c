/* The floor of writing a set of files with the durability kickpose gives them: one process that
 * copies each file into a folder, flushes each to the disk and then the folder.
 *
 *   copyfloor MODE FOLDER FILE...
 *
 * MODE says how the flushes are made:
 *   serial    each file written and flushed (fsync) before the next one is opened, then the folder;
 *   threads   every file written first, then all flushed at once, one thread a file, then the
 *             folder: the disk sees the flushes together;
 *   early     each file's writeback started (sync_file_range, SYNC_FILE_RANGE_WRITE) as soon as it
 *             is written, then each flushed in turn, then the folder;
 *   both      each file's writeback started as soon as it is written, then all flushed at once
 *             from threads, then the folder (what kickpose does).
 * The benchmark (bench/bench.py) times it beside kickpose; it asserts nothing. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void die(const char *what, const char *path) {
  fprintf(stderr, "copyfloor: %s %s: ", what, path);
  perror(NULL);
  exit(1);
}

/* Copies src into folder under its base name; returns the open descriptor of the copy. */
static int copy_into(const char *folder, const char *src) {
  static char buf[1 << 16];
  const char *base = strrchr(src, '/');
  base = base ? base + 1 : src;
  char dest[4096];
  snprintf(dest, sizeof dest, "%s/%s", folder, base);
  int in = open(src, O_RDONLY);
  if (in < 0) die("open", src);
  int out = open(dest, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) die("create", dest);
  ssize_t n;
  while ((n = read(in, buf, sizeof buf)) > 0) {
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, (size_t)(n - done));
      if (w < 0) die("write", dest);
      done += w;
    }
  }
  if (n < 0) die("read", src);
  close(in);
  return out;
}

static void *flush(void *fd) {
  if (fsync(*(int *)fd) != 0) die("fsync", "a copy");
  return NULL;
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: copyfloor serial|threads|early|both FOLDER FILE...\n");
    return 2;
  }
  const char *mode = argv[1], *folder = argv[2];
  int count = argc - 3;
  int *fds = calloc((size_t)count, sizeof *fds);
  pthread_t *threads = calloc((size_t)count, sizeof *threads);
  if (!fds || !threads) die("allocate", "");
  if (strcmp(mode, "serial") == 0) {
    for (int i = 0; i < count; ++i) {
      fds[i] = copy_into(folder, argv[3 + i]);
      flush(&fds[i]);
      close(fds[i]);
    }
  } else if (strcmp(mode, "threads") == 0 || strcmp(mode, "both") == 0) {
    for (int i = 0; i < count; ++i) {
      fds[i] = copy_into(folder, argv[3 + i]);
      if (mode[0] == 'b' && sync_file_range(fds[i], 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
        die("sync_file_range", "");
    }
    for (int i = 0; i < count; ++i)
      if (pthread_create(&threads[i], NULL, flush, &fds[i]) != 0) die("start a thread", "");
    for (int i = 0; i < count; ++i) {
      pthread_join(threads[i], NULL);
      close(fds[i]);
    }
  } else if (strcmp(mode, "early") == 0) {
    for (int i = 0; i < count; ++i) {
      fds[i] = copy_into(folder, argv[3 + i]);
      if (sync_file_range(fds[i], 0, 0, SYNC_FILE_RANGE_WRITE) != 0) die("sync_file_range", "");
    }
    for (int i = 0; i < count; ++i) {
      flush(&fds[i]);
      close(fds[i]);
    }
  } else {
    fprintf(stderr, "copyfloor: no mode %s\n", mode);
    return 2;
  }
  int dir = open(folder, O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) die("flush the folder", folder);
  close(dir);
  free(fds);
  free(threads);
  return 0;
}
