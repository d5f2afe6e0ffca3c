/* A fault injector for the crash tests, loaded into a program under test
 * with LD_PRELOAD. It stands in front of every C library call that changes a
 * file (a write, rename, sync, truncate, link, unlink, or an open that creates
 * or truncates) and, as the environment asks:
 *   TALVEK_FAULT_KILL_AT=N  kills the process with SIGKILL at the Nth such
 *                           call, before the call has any effect;
 *   TALVEK_FAULT_TORN=1     ... except that a write of two bytes or more
 *                           writes its first half first (a torn write);
 *   TALVEK_FAULT_TRACE_FD=F writes one line "PID CALL PATH" to descriptor F
 *                           before each such call (F opened with O_APPEND, so
 *                           the lines of several processes keep their order);
 *   TALVEK_FAULT_DELAY_US=U sleeps U microseconds after each such call;
 *   TALVEK_FAULT_HOLD_AT="CALL PATH" with TALVEK_FAULT_HOLD_FD=F holds the
 *                           process before the first such call that traces
 *                           as "CALL PATH": it writes one byte to descriptor
 *                           F (a socket) and waits for one byte back, so a
 *                           test can run another process in that instant.
 * Calls on descriptors count only for regular files and directories, so the
 * report on standard output and the lines on standard error are no kill points. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

static long calls_counted;

static long setting(const char *name, long fallback) {
  const char *text = getenv(name);
  return text != NULL && *text != '\0' ? strtol(text, NULL, 10) : fallback;
}

/* The next definition of `name` after this library: the C library's (or a sanitizer's). */
static void *next_definition(const char *name) {
  void *found = dlsym(RTLD_NEXT, name);
  if (found == NULL) abort();
  return found;
}

#define REAL(name) ((__typeof__(&name))next_definition(#name))

static int changes_a_file(int descriptor) {
  struct stat st;
  return fstat(descriptor, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

static void trace(const char *call, const char *path) {
  const long descriptor = setting("TALVEK_FAULT_TRACE_FD", -1);
  if (descriptor < 0) return;
  char line[4200];
  const int length = snprintf(line, sizeof line, "%ld %s %s\n", (long)getpid(), call, path);
  if (length > 0) REAL(write)((int)descriptor, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
}

static void hold_if_asked(const char *call, const char *path) {
  static int held;
  const char *point = getenv("TALVEK_FAULT_HOLD_AT");
  const long descriptor = setting("TALVEK_FAULT_HOLD_FD", -1);
  if (held || point == NULL || descriptor < 0) return;
  char traced[4200];
  snprintf(traced, sizeof traced, "%s %s", call, path);
  if (strcmp(traced, point) != 0) return;
  held = 1;
  char byte = 'h';
  REAL(write)((int)descriptor, &byte, 1);
  while (read((int)descriptor, &byte, 1) < 0 && errno == EINTR) {
  }
}

/* Each file-changing call, before it has any effect. */
static void reached(const char *call, const char *path) {
  trace(call, path);
  hold_if_asked(call, path);
}

static void reach_descriptor(const char *call, int descriptor) {
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  path[length > 0 ? length : 0] = '\0';
  reached(call, path);
}

/* Counts a file-changing call; true when it is the one to die at. */
static int is_kill_point(void) {
  ++calls_counted;
  return calls_counted == setting("TALVEK_FAULT_KILL_AT", 0);
}

static void die(void) {
  kill(getpid(), SIGKILL);
  for (;;) pause();
}

static void before(const char *call, const char *path) {
  reached(call, path);
  if (is_kill_point()) die();
}

static void before_descriptor(const char *call, int descriptor) {
  reach_descriptor(call, descriptor);
  if (is_kill_point()) die();
}

static void after(void) {
  const long delay = setting("TALVEK_FAULT_DELAY_US", 0);
  if (delay <= 0) return;
  struct timespec pause_for = {delay / 1000000, (delay % 1000000) * 1000};
  while (nanosleep(&pause_for, &pause_for) != 0) {
  }
}

static int creates_or_truncates(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TRUNC) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

static mode_t mode_argument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, unsigned) : 0;
}

/* Writes: a torn write at the kill point writes half of its bytes first. */
#define WRITE_CALL(name, call_args, torn_args)                                    \
  if (!changes_a_file(descriptor)) return REAL(name) call_args;                   \
  reach_descriptor(#name, descriptor);                                            \
  if (is_kill_point()) {                                                          \
    if (setting("TALVEK_FAULT_TORN", 0) != 0 && count >= 2) REAL(name) torn_args; \
    die();                                                                        \
  }                                                                               \
  const ssize_t result = REAL(name) call_args;                                    \
  after();                                                                        \
  return result

ssize_t write(int descriptor, const void *bytes, size_t count) {
  WRITE_CALL(write, (descriptor, bytes, count), (descriptor, bytes, count / 2));
}

ssize_t pwrite(int descriptor, const void *bytes, size_t count, off_t offset) {
  WRITE_CALL(pwrite, (descriptor, bytes, count, offset), (descriptor, bytes, count / 2, offset));
}

ssize_t pwrite64(int descriptor, const void *bytes, size_t count, off64_t offset) {
  WRITE_CALL(pwrite64, (descriptor, bytes, count, offset), (descriptor, bytes, count / 2, offset));
}

/* Calls on a descriptor, counted whole. */
#define DESCRIPTOR_CALL(type, name, call_args)                  \
  if (!changes_a_file(descriptor)) return REAL(name) call_args; \
  before_descriptor(#name, descriptor);                         \
  const type result = REAL(name) call_args;                     \
  after();                                                      \
  return result

ssize_t writev(int descriptor, const struct iovec *parts, int count) {
  DESCRIPTOR_CALL(ssize_t, writev, (descriptor, parts, count));
}
ssize_t pwritev(int descriptor, const struct iovec *parts, int count, off_t offset) {
  DESCRIPTOR_CALL(ssize_t, pwritev, (descriptor, parts, count, offset));
}
int fsync(int descriptor) { DESCRIPTOR_CALL(int, fsync, (descriptor)); }
int fdatasync(int descriptor) { DESCRIPTOR_CALL(int, fdatasync, (descriptor)); }
int sync_file_range(int descriptor, off64_t offset, off64_t count, unsigned int flags) {
  DESCRIPTOR_CALL(int, sync_file_range, (descriptor, offset, count, flags));
}
int ftruncate(int descriptor, off_t length) { DESCRIPTOR_CALL(int, ftruncate, (descriptor, length)); }
int ftruncate64(int descriptor, off64_t length) { DESCRIPTOR_CALL(int, ftruncate64, (descriptor, length)); }

/* Calls on a path. */
#define PATH_CALL(name, path, call_args)   \
  before(#name, path);                     \
  const int result = REAL(name) call_args; \
  after();                                 \
  return result

int rename(const char *from, const char *to) { PATH_CALL(rename, to, (from, to)); }
int renameat(int from_directory, const char *from, int to_directory, const char *to) {
  PATH_CALL(renameat, to, (from_directory, from, to_directory, to));
}
int renameat2(int from_directory, const char *from, int to_directory, const char *to, unsigned int flags) {
  PATH_CALL(renameat2, to, (from_directory, from, to_directory, to, flags));
}
int truncate(const char *path, off_t length) { PATH_CALL(truncate, path, (path, length)); }
int link(const char *from, const char *to) { PATH_CALL(link, to, (from, to)); }
int linkat(int from_directory, const char *from, int to_directory, const char *to, int flags) {
  PATH_CALL(linkat, to, (from_directory, from, to_directory, to, flags));
}
int unlink(const char *path) { PATH_CALL(unlink, path, (path)); }
int unlinkat(int directory, const char *path, int flags) { PATH_CALL(unlinkat, path, (directory, path, flags)); }
int mkstemp(char *pattern) { PATH_CALL(mkstemp, pattern, (pattern)); }
int mkostemp(char *pattern, int flags) { PATH_CALL(mkostemp, pattern, (pattern, flags)); }
int creat(const char *path, mode_t mode) { PATH_CALL(creat, path, (path, mode)); }

/* Opens: counted only when they create or truncate. */
#define OPEN_CALL(name, path, call_args)                         \
  va_list arguments;                                             \
  va_start(arguments, flags);                                    \
  const mode_t mode = mode_argument(flags, arguments);           \
  va_end(arguments);                                             \
  if (!creates_or_truncates(flags)) return REAL(name) call_args; \
  PATH_CALL(name, path, call_args)

int open(const char *path, int flags, ...) { OPEN_CALL(open, path, (path, flags, mode)); }
int open64(const char *path, int flags, ...) { OPEN_CALL(open64, path, (path, flags, mode)); }
int openat(int directory, const char *path, int flags, ...) { OPEN_CALL(openat, path, (directory, path, flags, mode)); }
int openat64(int directory, const char *path, int flags, ...) {
  OPEN_CALL(openat64, path, (directory, path, flags, mode));
}
