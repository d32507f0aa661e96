/* xdnd-drop: drops files onto an X window the way a Linux file manager does, through the
 * XDND protocol, acting as the drag source.
 *
 *   xdnd-drop WINDOW ROOT_X ROOT_Y FILE...
 *
 * WINDOW is the X window id of the target's top-level window, ROOT_X and ROOT_Y the point
 * on the screen where the files are let go, FILE an absolute path each. Under Wine, a
 * window that accepts files (WS_EX_ACCEPTFILES) and has no OLE drop target gets the drop
 * as a real WM_DROPFILES with a drop handle made in its own process.
 *
 * Exit status: 0 once the target has said it is finished with the drop, 1 when it refused
 * the drop, did not answer in time or the display failed, 2 for a usage error. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

enum { kXdndVersion = 5, kTimeoutMs = 15000 };

static Display* gDisplay;
static Window gSource;
static Atom gXdndAware, gXdndSelection, gXdndEnter, gXdndPosition, gXdndStatus, gXdndDrop,
    gXdndFinished, gXdndActionCopy, gUriList;
static char* gUris;

static Atom Intern(const char* name) {
    return XInternAtom(gDisplay, name, False);
}

static long NowMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

/* "file://" and the path with every byte outside the unreserved set escaped, as file
 * managers send it; a name in any script arrives as its UTF-8 bytes. */
static char* MakeUriList(int count, char** paths) {
    size_t size = 1;
    for (int i = 0; i < count; i++) {
        size += strlen("file://") + 3 * strlen(paths[i]) + 2;
    }
    char* list = malloc(size);
    if (!list) {
        return NULL;
    }
    char* out = list;
    for (int i = 0; i < count; i++) {
        out += sprintf(out, "file://");
        for (const unsigned char* c = (const unsigned char*)paths[i]; *c; c++) {
            if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
                strchr("/-._~", *c)) {
                *out++ = (char)*c;
            } else {
                out += sprintf(out, "%%%02X", *c);
            }
        }
        out += sprintf(out, "\r\n");
    }
    *out = '\0';
    return list;
}

static void SendClientMessage(Window target, Atom type, long l0, long l1, long l2, long l3,
                              long l4) {
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.display = gDisplay;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(gDisplay, target, False, NoEventMask, &event);
    XFlush(gDisplay);
}

/* The target asks for the dragged data (Wine asks as soon as the drag enters). */
static void AnswerSelectionRequest(const XSelectionRequestEvent* request) {
    XEvent reply;
    memset(&reply, 0, sizeof(reply));
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request->display;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.time = request->time;
    reply.xselection.property = None;
    if (request->selection == gXdndSelection && request->target == gUriList) {
        Atom property = request->property != None ? request->property : request->target;
        XChangeProperty(gDisplay, request->requestor, property, gUriList, 8, PropModeReplace,
                        (const unsigned char*)gUris, (int)strlen(gUris));
        reply.xselection.property = property;
    }
    XSendEvent(gDisplay, request->requestor, False, NoEventMask, &reply);
    XFlush(gDisplay);
}

/* Serves data requests until a client message of `type` from the target comes; returns 0
 * with it in *answer, or -1 after the time-out. */
static int WaitForAnswer(Atom type, XClientMessageEvent* answer) {
    long deadline = NowMs() + kTimeoutMs;
    int fd = ConnectionNumber(gDisplay);
    for (;;) {
        while (XPending(gDisplay) > 0) {
            XEvent event;
            XNextEvent(gDisplay, &event);
            if (event.type == SelectionRequest) {
                AnswerSelectionRequest(&event.xselectionrequest);
            } else if (event.type == ClientMessage && event.xclient.message_type == type) {
                *answer = event.xclient;
                return 0;
            }
        }
        long left = deadline - NowMs();
        if (left <= 0) {
            return -1;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        struct timeval wait = {left / 1000, (left % 1000) * 1000};
        select(fd + 1, &readable, NULL, NULL, &wait);
    }
}

static int TargetXdndVersion(Window target) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    int version = -1;
    if (XGetWindowProperty(gDisplay, target, gXdndAware, 0, 1, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && format == 32) {
        version = (int)*(long*)data;
    }
    if (data) {
        XFree(data);
    }
    return version;
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: xdnd-drop WINDOW ROOT_X ROOT_Y FILE...\n");
        return 2;
    }
    Window target = (Window)strtoul(argv[1], NULL, 0);
    long x = strtol(argv[2], NULL, 10);
    long y = strtol(argv[3], NULL, 10);
    gDisplay = XOpenDisplay(NULL);
    if (!gDisplay) {
        fprintf(stderr, "xdnd-drop: cannot open the display\n");
        return 1;
    }
    gUris = MakeUriList(argc - 4, argv + 4);
    if (!gUris) {
        fprintf(stderr, "xdnd-drop: out of memory\n");
        return 1;
    }
    gXdndAware = Intern("XdndAware");
    gXdndSelection = Intern("XdndSelection");
    gXdndEnter = Intern("XdndEnter");
    gXdndPosition = Intern("XdndPosition");
    gXdndStatus = Intern("XdndStatus");
    gXdndDrop = Intern("XdndDrop");
    gXdndFinished = Intern("XdndFinished");
    gXdndActionCopy = Intern("XdndActionCopy");
    gUriList = Intern("text/uri-list");

    int version = TargetXdndVersion(target);
    if (version < 0) {
        fprintf(stderr, "xdnd-drop: window 0x%lx does not take drops (no XdndAware)\n", target);
        return 1;
    }
    if (version > kXdndVersion) {
        version = kXdndVersion;
    }
    gSource = XCreateSimpleWindow(gDisplay, DefaultRootWindow(gDisplay), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(gDisplay, gXdndSelection, gSource, CurrentTime);

    XClientMessageEvent answer;
    SendClientMessage(target, gXdndEnter, (long)gSource, (long)version << 24, (long)gUriList, 0,
                      0);
    SendClientMessage(target, gXdndPosition, (long)gSource, 0, (x << 16) | (y & 0xFFFF),
                      CurrentTime, (long)gXdndActionCopy);
    if (WaitForAnswer(gXdndStatus, &answer) != 0) {
        fprintf(stderr, "xdnd-drop: no XdndStatus from window 0x%lx\n", target);
        return 1;
    }
    if (!(answer.data.l[1] & 1)) {
        fprintf(stderr, "xdnd-drop: window 0x%lx refuses the drop at %ld,%ld\n", target, x, y);
        return 1;
    }
    SendClientMessage(target, gXdndDrop, (long)gSource, 0, CurrentTime, 0, 0);
    if (WaitForAnswer(gXdndFinished, &answer) != 0) {
        fprintf(stderr, "xdnd-drop: no XdndFinished from window 0x%lx\n", target);
        return 1;
    }
    printf("dropped %d file(s) onto window 0x%lx at %ld,%ld\n", argc - 4, target, x, y);
    XCloseDisplay(gDisplay);
    return 0;
}
