/* An outside probe of a program's window thread: a second X client asks the owner
 * of the PRIMARY selection for its TARGETS every 4-8 ms and times each answer. Qt
 * answers on its GUI thread, so the longest answer is the longest stall.
 *
 *   cc -O2 -o selectionprobe selectionprobe.c -lX11
 *   DISPLAY=:N ./selectionprobe SECONDS > delays.txt
 *
 * Prints a line per answer: when it was asked (seconds since the epoch), its delay
 * in ms, and 1 when the owner answered (0: PRIMARY had no owner, or it refused);
 * then a summary on standard error. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static double epoch_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static int compare(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? atof(argv[1]) : 10;
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom property = XInternAtom(display, "PROBE_TARGETS", False);
    const int fd = ConnectionNumber(display);
    size_t count = 0, capacity = 1024;
    double *delays = malloc(capacity * sizeof(double));
    const double end = now_ms() + seconds * 1e3;
    unsigned seed = 1;
    while (now_ms() < end) {
        XConvertSelection(display, XA_PRIMARY, targets, property, window, CurrentTime);
        XFlush(display);
        const double asked = now_ms();
        const double askedAt = epoch_seconds();
        int answered = 0;
        int owned = 0;
        while (!answered) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionNotify) {
                    answered = 1;
                    owned = event.xselection.property != None;
                    if (owned)
                        XDeleteProperty(display, window, property);
                }
            }
            if (!answered) {
                struct pollfd p = {fd, POLLIN, 0};
                poll(&p, 1, 1000);
            }
        }
        if (count == capacity)
            delays = realloc(delays, (capacity *= 2) * sizeof(double));
        delays[count] = now_ms() - asked;
        printf("%.6f %.2f %d\n", askedAt, delays[count], owned);
        fflush(stdout);
        ++count;
        seed = seed * 1103515245u + 12345u;
        struct timespec pause = {0, (4 + (seed >> 16) % 5) * 1000000L};
        nanosleep(&pause, NULL);
    }
    qsort(delays, count, sizeof(double), compare);
    size_t over = 0;
    for (size_t i = 0; i < count; ++i)
        over += delays[i] > 50;
    fprintf(stderr, "answers %zu  median %.2f ms  worst %.2f ms  over 50 ms: %zu\n", count,
            count ? delays[count / 2] : 0, count ? delays[count - 1] : 0, over);
    return 0;
}
