/* An X client outside the program that asks the owner of the PRIMARY selection
 * for its TARGETS every few milliseconds and prints how long each answer took.
 * Qt answers selection requests on its GUI thread, so the longest wait for an
 * answer is the longest time the program's window could not react.
 *
 * Prints one line per request: "<seconds since the epoch> <wait in ms> <answered>"
 * (answered is 0 when the selection had no owner, or the owner refused). Runs
 * until stdin closes or it is terminated.
 *
 * Build: cc -O2 -o selectionprobe selectionprobe.c -lxcb
 */
#include <xcb/xcb.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t stop = 0;

static void on_signal(int sig)
{
    (void)sig;
    stop = 1;
}

static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

int main(int argc, char **argv)
{
    int interval_us = argc > 1 ? atoi(argv[1]) * 1000 : 4000;
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);

    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "selectionprobe: no display\n");
        return 2;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, NULL);
    const xcb_atom_t targets = atom(c, "TARGETS");
    const xcb_atom_t property = atom(c, "LOREWICK_PROBE");
    xcb_flush(c);
    const int fd = xcb_get_file_descriptor(c);

    while (!stop) {
        char buffer[64];
        ssize_t got = read(0, buffer, sizeof buffer);
        if (got == 0)
            break; /* stdin closed */
        const double asked = now();
        xcb_convert_selection(c, window, XCB_ATOM_PRIMARY, targets, property, XCB_CURRENT_TIME);
        xcb_flush(c);
        int answered = -1;
        while (answered < 0 && !stop) {
            xcb_generic_event_t *event;
            while ((event = xcb_poll_for_event(c))) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                    xcb_selection_notify_event_t *n = (xcb_selection_notify_event_t *)event;
                    answered = n->property != XCB_ATOM_NONE;
                }
                free(event);
            }
            if (xcb_connection_has_error(c))
                return 3;
            if (answered < 0) {
                struct pollfd p = {fd, POLLIN, 0};
                poll(&p, 1, 100);
            }
        }
        if (answered < 0)
            break;
        const double waited = (now() - asked) * 1000.0;
        printf("%.6f %.3f %d\n", asked, waited, answered);
        fflush(stdout);
        xcb_delete_property(c, window, property);
        usleep(interval_us);
    }
    xcb_disconnect(c);
    return 0;
}
