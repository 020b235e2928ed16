/* A Linux library preloaded into Wine: a pseudo-terminal answers the
 * modem-line calls as a real serial device's driver does (8250, USB serial),
 * so Wine's serial layer serves a COM port linked to it as it serves one on
 * /dev/ttyS0 or /dev/ttyUSB0.
 *
 * On a pseudo-terminal, TIOCMGET fails, and Wine's WaitCommEvent then ends at
 * once with no event. On a real device it succeeds, and the wait stays
 * pending, polled by Wine, until an event comes or the event mask changes;
 * cancelling the I/O does not end it. That path is what a port's close must
 * survive, and no pseudo-terminal reaches it without this library.
 *
 * Only the calls that read the lines are answered: TIOCMGET (CTS, DSR and
 * the carrier up, as a modem that is switched on holds them), TIOCGICOUNT
 * (no interrupts counted) and TIOCSERGETLSR (the transmitter empty). Every
 * other call, and every call on another kind of file, goes to the system.
 *   LD_PRELOAD=tty_lines.so wine64 program.exe */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <linux/serial.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

enum { kPtySlaveMajorFirst = 136, kPtySlaveMajorLast = 143 };

static int is_pty_slave(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
  return major(st.st_rdev) >= kPtySlaveMajorFirst && major(st.st_rdev) <= kPtySlaveMajorLast;
}

int ioctl(int fd, unsigned long request, ...) {
  static int (*next)(int, unsigned long, ...);
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (!next) next = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  if (is_pty_slave(fd)) {
    switch (request) {
      case TIOCMGET:
        *(int*)arg = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_DTR | TIOCM_RTS;
        return 0;
      case TIOCGICOUNT:
        memset(arg, 0, sizeof(struct serial_icounter_struct));
        return 0;
      case TIOCSERGETLSR:
        *(unsigned int*)arg = TIOCSER_TEMT;
        return 0;
      default:
        break;
    }
  }
  return next(fd, request, arg);
}
