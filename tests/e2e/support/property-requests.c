/* Records what one client of the X server asks for an atom-list property of its windows (through
 * the RECORD extension), for a window manager that rewrites the property as soon as a window
 * maps: the client's own request is the only place its wish can be read.
 *
 * Usage: zr-property-requests RESOURCE PROPERTY, RESOURCE being any resource id of the client
 * (one of its windows). Prints "recording" once the recording runs, then one line per request
 * of that client that changes or deletes PROPERTY of a window:
 *   <window id, decimal> replace|prepend|append|delete [ATOM ...]
 * The atoms of a change are named; a change of another type or format prints no atoms. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <stdio.h>
#include <stdlib.h>

struct recording {
    Display* names; /* a second connection: the recording one is busy while it records */
    Atom property;
    int done;
};

static const char* mode_name(int mode) {
    switch (mode) {
        case PropModePrepend:
            return "prepend";
        case PropModeAppend:
            return "append";
        default:
            return "replace";
    }
}

static void print_atoms(Display* names, const xChangePropertyReq* request, size_t bytes) {
    if (request->type != XA_ATOM || request->format != 32)
        return;
    const CARD32* atoms = (const CARD32*)(request + 1);
    size_t count = request->nUnits;
    if (sizeof *request + count * 4 > bytes)
        count = (bytes - sizeof *request) / 4;
    for (size_t i = 0; i < count; i++) {
        char* name = XGetAtomName(names, atoms[i]);
        printf(" %s", name ? name : "?");
        XFree(name);
    }
}

static void on_data(XPointer closure, XRecordInterceptData* data) {
    struct recording* recording = (struct recording*)closure;
    size_t bytes = (size_t)data->data_len * 4;
    if (data->category == XRecordStartOfData) {
        printf("recording\n");
    } else if (data->category == XRecordEndOfData) {
        recording->done = 1;
    } else if (data->category == XRecordFromClient && !data->client_swapped && bytes >= 4) {
        const unsigned char opcode = data->data[0];
        if (opcode == X_ChangeProperty && bytes >= sizeof(xChangePropertyReq)) {
            const xChangePropertyReq* request = (const xChangePropertyReq*)data->data;
            if (request->property == recording->property) {
                printf("%lu %s", (unsigned long)request->window, mode_name(request->mode));
                print_atoms(recording->names, request, bytes);
                printf("\n");
            }
        } else if (opcode == X_DeleteProperty && bytes >= sizeof(xDeletePropertyReq)) {
            const xDeletePropertyReq* request = (const xDeletePropertyReq*)data->data;
            if (request->property == recording->property) {
                printf("%lu delete\n", (unsigned long)request->window);
            }
        }
    }
    fflush(stdout);
    XRecordFreeData(data);
}

int main(int argc, char** argv) {
    char* end = NULL;
    XRecordClientSpec client = argc == 3 ? (XRecordClientSpec)strtoul(argv[1], &end, 0) : 0;
    if (argc != 3 || *end != '\0' || client == 0) {
        fprintf(stderr, "usage: %s RESOURCE PROPERTY\n", argv[0]);
        return 2;
    }
    Display* control = XOpenDisplay(NULL);
    Display* recorder = XOpenDisplay(NULL);
    if (!control || !recorder) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(control, &major, &minor)) {
        fprintf(stderr, "the X server has no RECORD extension\n");
        return 1;
    }
    struct recording recording = {control, XInternAtom(control, argv[2], False), 0};
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = X_ChangeProperty;
    range->core_requests.last = X_DeleteProperty;
    XRecordContext context = XRecordCreateContext(control, 0, &client, 1, &range, 1);
    XFree(range);
    if (!context) {
        fprintf(stderr, "cannot make a recording context\n");
        return 1;
    }
    XSync(control, False);
    if (!XRecordEnableContext(recorder, context, on_data, (XPointer)&recording)) {
        fprintf(stderr, "cannot start the recording\n");
        return 1;
    }
    return recording.done ? 0 : 1;
}
