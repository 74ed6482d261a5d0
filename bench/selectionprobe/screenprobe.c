/* An outside probe of what a window shows: a second X client reads a rectangle of
 * the screen every few milliseconds and prints a line whenever it changed: when it
 * was read (seconds since the epoch), a hash of its pixels, and 1 when all of it is
 * one colour (a page not drawn yet), else 0.
 *
 *   cc -O2 -o screenprobe screenprobe.c -lX11
 *   DISPLAY=:N ./screenprobe X Y WIDTH HEIGHT SECONDS
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double epoch_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: screenprobe X Y WIDTH HEIGHT SECONDS\n");
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]);
    const unsigned width = (unsigned)atoi(argv[3]), height = (unsigned)atoi(argv[4]);
    const double end = epoch_seconds() + atof(argv[5]);
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    uint64_t last = 0;
    int first = 1;
    while (epoch_seconds() < end) {
        const double at = epoch_seconds();
        XImage *image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
        if (!image)
            return 1;
        uint64_t hash = 1469598103934665603ull;
        const unsigned long one = XGetPixel(image, 0, 0);
        int uniform = 1;
        for (unsigned row = 0; row < height; ++row) {
            for (unsigned column = 0; column < width; ++column) {
                const unsigned long pixel = XGetPixel(image, (int)column, (int)row) & 0xffffff;
                hash = (hash ^ pixel) * 1099511628211ull;
                uniform &= pixel == (one & 0xffffff);
            }
        }
        XDestroyImage(image);
        if (first || hash != last) {
            printf("%.6f %016llx %d\n", at, (unsigned long long)hash, uniform);
            fflush(stdout);
        }
        first = 0;
        last = hash;
        struct timespec pause = {0, 3 * 1000000L};
        nanosleep(&pause, NULL);
    }
    return 0;
}
