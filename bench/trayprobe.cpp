// Starts a tray program and waits for its icon: a window of the given
// WM_CLASS, embedded in a tray (not a child of the root), viewable and no
// larger than 64 x 64, whose pixels are no longer all one colour. Prints
// "PID WALL_MS CPU_MS X Y" at that moment (CPU of all the program's threads;
// the icon's place on the screen) and leaves the program running.
// Usage: trayprobe LOG CLASS PROGRAM [ARGS...]

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Time on a CPU of every thread the process has now, from schedstat (ns).
static double cpu_ms(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", pid);
    DIR *dir = opendir(path);
    if (!dir)
        return -1;
    double total = 0;
    struct dirent *e;
    while ((e = readdir(dir))) {
        if (e->d_name[0] == '.')
            continue;
        char stat[128];
        snprintf(stat, sizeof stat, "/proc/%d/task/%s/schedstat", pid, e->d_name);
        FILE *f = fopen(stat, "r");
        unsigned long long ns = 0;
        if (f && fscanf(f, "%llu", &ns) == 1)
            total += ns / 1e6;
        if (f)
            fclose(f);
    }
    closedir(dir);
    return total;
}

static int has_class(xcb_connection_t *c, xcb_window_t w, const char *cls)
{
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), NULL);
    int found = 0;
    if (r) {
        const auto *v = static_cast<const char *>(xcb_get_property_value(r));
        int len = xcb_get_property_value_length(r);
        found = len > 0 && strnlen(v, len) == strlen(cls) && strncmp(v, cls, len) == 0;
        free(r);
    }
    return found;
}

// Not one colour all over: the icon has been drawn.
static int drawn(xcb_connection_t *c, xcb_window_t w, int width, int height)
{
    xcb_get_image_reply_t *r =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, width, height, ~0u), NULL);
    if (!r)
        return 0;
    const uint32_t *px = (const uint32_t *)xcb_get_image_data(r);
    int n = xcb_get_image_data_length(r) / 4, differs = 0;
    for (int i = 1; i < n && !differs; ++i)
        differs = (px[i] & 0xffffff) != (px[0] & 0xffffff);
    free(r);
    return differs;
}

// The icon window below `w`, or 0.
static xcb_window_t find_icon(xcb_connection_t *c, xcb_window_t w, xcb_window_t root, const char *cls)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), NULL);
    if (!tree)
        return 0;
    xcb_window_t *kids = xcb_query_tree_children(tree), found = 0;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        if (w != root && has_class(c, kids[i], cls)) {
            xcb_get_window_attributes_reply_t *a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), NULL);
            xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), NULL);
            if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE && g->width <= 64 && g->height <= 64
                && drawn(c, kids[i], g->width, g->height))
                found = kids[i];
            free(a);
            free(g);
        }
        if (!found)
            found = find_icon(c, kids[i], root, cls);
    }
    free(tree);
    return found;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: trayprobe LOG CLASS PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const double t0 = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        int log = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, 1);
        dup2(log, 2);
        setsid();
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    while (now_ms() - t0 < 30000) {
        if (xcb_window_t icon = find_icon(c, root, root, argv[2])) {
            const double wall = now_ms() - t0, cpu = cpu_ms(pid);
            xcb_translate_coordinates_reply_t *at =
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, icon, root, 0, 0), nullptr);
            printf("%d %.1f %.1f %d %d\n", pid, wall, cpu, at ? at->dst_x : -1, at ? at->dst_y : -1);
            free(at);
            return 0;
        }
        usleep(2000);
    }
    printf("%d -1 -1 -1 -1\n", pid);
    return 1;
}
