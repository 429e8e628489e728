/* Runs commands one after another and prints their wall time and the largest peak resident memory.
 *
 *   timeit [-o FILE] CMD [ARG...] [';' [-o FILE] CMD [ARG...]]...
 *
 * Each command's standard output goes to FILE (created or emptied, as a shell's '>' does) or to
 * /dev/null.  Prints "SECONDS MAXRSS_KB" to standard output once all have ended, or exits 1 with a
 * message when one fails.  A small C launcher, so that neither its start-up cost nor its own memory
 * (Linux keeps a process's peak across exec) is counted as the command's.  Used by bench/bench.py. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
  long peak_kb = 0;
  const double t0 = now();
  for (int i = 1; i < argc;) {
    const char* out = "/dev/null";
    int flags = O_WRONLY;
    if (strcmp(argv[i], "-o") == 0 && i + 2 < argc) {
      out = argv[i + 1];
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      i += 2;
    }
    int end = i;
    while (end < argc && strcmp(argv[end], ";") != 0) ++end;
    argv[end < argc ? end : argc] = NULL;
    const int fd = open(out, flags | O_CLOEXEC, 0666);
    if (fd < 0) {
      perror(out);
      return 1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fd, 1);
      execvp(argv[i], argv + i);
      perror(argv[i]);
      _exit(127);
    }
    close(fd);
    int status;
    struct rusage ru;
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) {
      perror("timeit");
      return 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "timeit: %s ended with status %d\n", argv[i], status);
      return 1;
    }
    if (ru.ru_maxrss > peak_kb) peak_kb = ru.ru_maxrss;
    i = end + 1;
  }
  printf("%.9f %ld\n", now() - t0, peak_kb);
  return 0;
}
