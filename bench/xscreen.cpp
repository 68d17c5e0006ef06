/*
 * Runs a virtual X server and reduces a rectangle of its screen to one number, so that two grabs
 * can be compared to see whether the picture changed. XServer starts Xvfb as a Child and reads the
 * display number from a pipe. Screen connects to a display, finds the window of a process, and
 * takes the rectangle in watch(), which has to come before grab(). Pixels travel through a shared
 * memory segment where one can be set up, and otherwise inside the server's reply.
 */
#include "xscreen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>

namespace bench {

XServer::XServer() {
    if (onPath("Xvfb").empty()) {
        why_ = "Xvfb not found (scripts/bench installs xvfb)";
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        why_ = "no pipe";
        return;
    }
    // Only the read end closes on exec; Xvfb must inherit the write end, whose number it gets
    // after -displayfd.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    child_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        std::vector<std::string>{});
    // With this copy closed, an Xvfb that dies early gives end of file at once; otherwise the loop
    // below would sit out its timeout.
    close(fds[1]);
    // It writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 15 s apply to each character, not to the whole number.
    while (child_->ok() && poll(&p, 1, 15000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        why_ = "Xvfb did not start";
        // Destroys the Child, which also ends an Xvfb that is running but never answered.
        child_.reset();
        return;
    }
    display_ = ":" + number;
}

XServer::~XServer() = default;

Screen::Screen(const std::string& display) {
    int screenNumber = 0;
    conn_ = xcb_connect(display.c_str(), &screenNumber);
    // xcb_connect returns an object even on failure, and that too has to be disconnected; a null
    // conn_ then marks the failure.
    if (xcb_connection_has_error(conn_)) {
        xcb_disconnect(conn_);
        conn_ = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    root_ = it.data->root;
    const char name[] = "_NET_WM_PID";
    // The 0 has the server create the atom if it does not exist yet, so connecting before the
    // watched program starts still gives a usable pidAtom_.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, sizeof name - 1, name), nullptr);
    if (atom) pidAtom_ = atom->atom;
    std::free(atom);
}

Screen::~Screen() {
    // Goes first because detaching sends a request over conn_.
    detach();
    if (conn_) xcb_disconnect(conn_);
}

// Looks only at direct children of the root, where a top-level window stays as long as no window
// manager reparents it. Their geometry is relative to the root, as grab() needs it. A window can
// vanish between two requests, hence the null check on each reply.
std::optional<Rect> Screen::windowOf(pid_t pid) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
    if (!tree) return std::nullopt;
    std::optional<Rect> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        const xcb_window_t w = children[i];
        xcb_get_window_attributes_reply_t* attr =
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
        const bool viewable = attr && attr->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attr);
        if (!viewable) continue;
        // The length 1 counts 32-bit units, which is why the value must be 4 bytes long.
        xcb_get_property_reply_t* prop = xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, w, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours =
            prop && xcb_get_property_value_length(prop) == 4 &&
            *static_cast<const std::uint32_t*>(xcb_get_property_value(prop)) == std::uint32_t(pid);
        std::free(prop);
        if (!ours) continue;
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr);
        if (g) found = Rect{g->x, g->y, g->width, g->height};
        std::free(g);
    }
    std::free(tree);
    return found;
}

void Screen::dropFocus() {
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
    // No reply is awaited, so without the flush the request could stay in the output buffer.
    xcb_flush(conn_);
}

void Screen::detach() {
    // A null shmAddr_ means no segment is attached, which makes a second call harmless.
    if (!shmAddr_) return;
    xcb_shm_detach(conn_, shmSeg_);
    xcb_flush(conn_);
    shmdt(shmAddr_);
    shmAddr_ = nullptr;
}

void Screen::watch(Rect r) {
    detach();
    watched_ = r;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_shm_id);
    // Each failure from here on leaves shmAddr_ null, and grab() then uses the plain image
    // request.
    if (!ext || !ext->present) return;
    // Four bytes a pixel: a rectangle of 697 by 145 takes 404260 bytes.
    const int id = shmget(IPC_PRIVATE, size_t(r.width) * size_t(r.height) * 4, IPC_CREAT | 0600);
    if (id < 0) return;
    void* addr = shmat(id, nullptr, 0);
    if (addr != reinterpret_cast<void*>(-1)) {
        shmSeg_ = xcb_generate_id(conn_);
        // Waiting for the result tells whether the server could attach, and makes sure it has done
        // so before the segment is marked for removal below.
        xcb_generic_error_t* error =
            xcb_request_check(conn_, xcb_shm_attach_checked(conn_, shmSeg_, std::uint32_t(id), 0));
        if (error)
            shmdt(addr);
        else
            shmAddr_ = addr;
        std::free(error);
    }
    shmctl(id, IPC_RMID, nullptr); // gone once both sides let go
}

namespace {
// FNV-1a over 64-bit words; the pad byte of each pixel is left out.
std::uint64_t hashPixels(const std::uint8_t* data, size_t bytes) {
    std::uint64_t h = 1469598103934665603ULL;
    for (size_t i = 0; i + 8 <= bytes; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, data + i, 8);
        // Each word holds two pixels, and the mask clears the top byte of both.
        h = (h ^ (w & 0x00FFFFFF00FFFFFFULL)) * 1099511628211ULL;
    }
    // The set low bit keeps the hash from being 0, which grab() returns for a failure.
    return h | 1;
}
} // namespace

std::uint64_t Screen::grab() {
    const Rect& r = watched_;
    const size_t bytes = size_t(r.width) * size_t(r.height) * 4;
    if (shmAddr_) {
        xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
            conn_,
            xcb_shm_get_image(conn_, root_, std::int16_t(r.x), std::int16_t(r.y),
                              std::uint16_t(r.width), std::uint16_t(r.height), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, shmSeg_, 0),
            nullptr);
        // The pixels are in the segment once the reply has come; the reply itself carries none, so
        // it can be freed before hashing.
        if (!reply) return 0;
        std::free(reply);
        return hashPixels(static_cast<const std::uint8_t*>(shmAddr_), bytes);
    }
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        conn_,
        xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(r.x), std::int16_t(r.y),
                      std::uint16_t(r.width), std::uint16_t(r.height), ~0u),
        nullptr);
    if (!reply) return 0;
    // The data lies inside the reply, so it is hashed before the free, and the smaller length
    // keeps the reading within it.
    const std::uint64_t h = hashPixels(xcb_get_image_data(reply),
                                       std::min(bytes, size_t(xcb_get_image_data_length(reply))));
    std::free(reply);
    return h;
}

} // namespace bench
