// Gives one process Debian's stock receive-buffer cap without touching the machine's
// net.core.rmem_max: loaded with LD_PRELOAD, it caps every SO_RCVBUF request at 212992 bytes,
// as the kernel does with the stock setting (which then grants twice that, 425,984 bytes), and
// refuses SO_RCVBUFFORCE as it does for a user without CAP_NET_ADMIN.
//
//   RCVBUF_CAP_BYTES=N    another cap
//   RCVBUF_CAP_REPORT=1   one line per request on standard error: asked, passed on, granted
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

typedef int (*SetsockoptFn)(int, int, int, const void*, socklen_t);

static unsigned CapBytes(void) {
  const char* text = getenv("RCVBUF_CAP_BYTES");
  return text != NULL && *text != '\0' ? (unsigned)strtoul(text, NULL, 10) : 212992u;
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
  static SetsockoptFn real;
  if (real == NULL) {
    real = (SetsockoptFn)dlsym(RTLD_NEXT, "setsockopt");
  }
  if (level == SOL_SOCKET && name == SO_RCVBUFFORCE) {
    errno = EPERM;
    return -1;
  }
  if (level != SOL_SOCKET || name != SO_RCVBUF || value == NULL || length < sizeof(int)) {
    return real(fd, level, name, value, length);
  }
  int asked;
  memcpy(&asked, value, sizeof asked);
  // The kernel compares the request as unsigned, so a negative one is capped too.
  const unsigned cap = CapBytes();
  const int passed = (unsigned)asked > cap ? (int)cap : asked;
  const int result = real(fd, level, name, &passed, sizeof passed);
  const char* report = getenv("RCVBUF_CAP_REPORT");
  if (report != NULL && strcmp(report, "1") == 0) {
    const int saved = errno;
    int granted = 0;
    socklen_t grantedLength = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &grantedLength);
    fprintf(stderr, "rcvbuf_cap: SO_RCVBUF asked %d, passed on %d, granted %d\n", asked, passed,
            granted);
    errno = saved;
  }
  return result;
}
