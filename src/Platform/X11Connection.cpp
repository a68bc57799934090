/*
 * Holds one xcb connection and answers questions about windows, changes their stacking and panel
 * properties, and watches the root window over it. The constructor either fills State completely
 * or leaves it unconnected, and the window operations test connected() first, so without a server
 * they return absent or do nothing. Queries send a request, get a cookie and block until its reply
 * comes. Changes are only buffered by xcb, so the methods that make them end with a flush.
 * hasWindowManager() decides whether windows are handled directly or by a request to the window
 * manager.
 */
#include "Platform/X11Connection.h"

#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

namespace quorvelin {

namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they need free() and not
// delete.
template <typename T> struct FreeDeleter {
    void operator()(T* pointer) const { std::free(pointer); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// The EWMH value of _NET_WM_DESKTOP for a window that is shown on every desktop.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

} // namespace

// The fields keep their empty defaults when connecting fails; the State object itself exists as
// long as its owner, so the accessors can read it without a null test.
struct X11Connection::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    // The screen's index on the display, which the EWMH calls take where the core protocol takes
    // the root window.
    int screen = 0;
    xcb_ewmh_connection_t ewmh{};
    // Set once the EWMH atoms are known; both connected() and the clean-up depend on it.
    bool ewmhReady = false;
};

X11Connection::X11Connection()
    : m_state(std::make_unique<State>()) {
    // xcb_connect(nullptr) takes the display name from this variable, so without it there is
    // nothing to connect to.
    if (std::getenv("DISPLAY") == nullptr) {
        return;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns a connection object even on failure, never null, and that object has to
    // be released too.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    // The screens can only be stepped through one by one. A DISPLAY of ":0.1" gives screenNumber
    // 1, so one step leads to the second screen; rem reaches 0 when there is no such screen.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return;
    }
    // Stored only now, because the early returns above have disconnected already and the
    // destructor would do it a second time.
    m_state->connection = connection;
    m_state->root = screens.data->root;
    m_state->screen = screenNumber;
    // The first call sends the requests for the atoms, the second waits for the answers. If that
    // fails the connection stays stored, but connected() reports false.
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &m_state->ewmh);
    m_state->ewmhReady = xcb_ewmh_init_atoms_replies(&m_state->ewmh, cookies, nullptr) != 0;
}

X11Connection::~X11Connection() {
    if (m_state->ewmhReady) {
        xcb_ewmh_connection_wipe(&m_state->ewmh);
    }
    if (m_state->connection != nullptr) {
        xcb_disconnect(m_state->connection);
    }
}

// An existing QT_QPA_PLATFORM wins, since overwrite is 0. Qt reads the variable while
// QGuiApplication is constructed, so a later call has no effect.
void X11Connection::preferX11Platform() {
    ::setenv("QT_QPA_PLATFORM", "xcb", /*overwrite=*/0);
}

// An xcb connection that has met an error does not recover, so once this turns false it stays
// false.
bool X11Connection::connected() const {
    return m_state->connection != nullptr && m_state->ewmhReady &&
           xcb_connection_has_error(m_state->connection) == 0;
}

// Null when no connection was made. It can be non-null while connected() is false, after an error
// or when the atoms could not be read.
xcb_connection_t* X11Connection::raw() const {
    return m_state->connection;
}

std::uint32_t X11Connection::root() const {
    return m_state->root;
}

// Follows the EWMH check in two steps, each a round trip: the root names a check window, and that
// window must name itself. If the root names 0x400001, the same property on 0x400001 must also
// hold 0x400001.
bool X11Connection::hasWindowManager() const {
    if (!connected()) {
        return false;
    }
    xcb_window_t check = XCB_NONE;
    if (xcb_ewmh_get_supporting_wm_check_reply(
            &m_state->ewmh, xcb_ewmh_get_supporting_wm_check(&m_state->ewmh, m_state->root), &check,
            nullptr) == 0 ||
        check == XCB_NONE) {
        return false;
    }
    // A window manager that has gone away leaves the root's property naming a dead window.
    xcb_window_t self = XCB_NONE;
    return xcb_ewmh_get_supporting_wm_check_reply(&m_state->ewmh,
                                                  xcb_ewmh_get_supporting_wm_check(&m_state->ewmh, check),
                                                  &self, nullptr) != 0 &&
           self == check;
}

// Lists the windows front to back. Absent means that the list could not be read; windows that
// vanish during the reading are left out, so the result may be shorter than the server's list.
std::optional<std::vector<X11WindowInfo>> X11Connection::topLevelWindows() const {
    if (!connected()) {
        return std::nullopt;
    }
    xcb_connection_t* c = m_state->connection;
    xcb_ewmh_connection_t* ewmh = &m_state->ewmh;

    std::vector<xcb_window_t> bottomToTop;
    xcb_ewmh_get_windows_reply_t stacking{};
    // Under a window manager the children of the root are mostly its frames, so its own list of
    // client windows is used. Without one, or when that list cannot be read, the root's children
    // serve instead. Both come bottom to top.
    if (hasWindowManager() &&
        xcb_ewmh_get_client_list_stacking_reply(
            ewmh, xcb_ewmh_get_client_list_stacking(ewmh, m_state->screen), &stacking, nullptr) != 0) {
        // Copied before the wipe, which frees the memory that stacking.windows points into.
        bottomToTop.assign(stacking.windows, stacking.windows + stacking.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&stacking);
    } else {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, m_state->root), nullptr));
        if (!tree) {
            return std::nullopt;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        bottomToTop.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }

    // The pending requests for one window; the entry at index i belongs to bottomToTop[i].
    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t wmClass;
        xcb_get_property_cookie_t type;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t extents;
    };
    // All requests go out before the first reply is awaited: one round trip for the whole list.
    std::vector<Cookies> cookies;
    cookies.reserve(bottomToTop.size());
    for (const xcb_window_t window : bottomToTop) {
        cookies.push_back({xcb_get_window_attributes(c, window), xcb_icccm_get_wm_class(c, window),
                           xcb_ewmh_get_wm_window_type(ewmh, window), xcb_get_geometry(c, window),
                           xcb_translate_coordinates(c, window, m_state->root, 0, 0),
                           xcb_ewmh_get_frame_extents(ewmh, window)});
    }

    std::vector<X11WindowInfo> frontToBack;
    frontToBack.reserve(bottomToTop.size());
    // Counts down without letting the unsigned index pass zero: three windows are visited as 2, 1,
    // 0, and an empty list not at all. Going backwards turns bottom to top into front to back.
    for (std::size_t i = bottomToTop.size(); i-- > 0;) {
        const Cookies& cookie = cookies[i];
        X11WindowInfo info;
        info.id = bottomToTop[i];

        // All six replies are collected before the window can be skipped, because xcb would go on
        // holding an answer that nobody fetches.
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, cookie.attributes, nullptr));
        xcb_icccm_get_wm_class_reply_t wmClass{};
        const bool hasClass = xcb_icccm_get_wm_class_reply(c, cookie.wmClass, &wmClass, nullptr) != 0;
        xcb_ewmh_get_atoms_reply_t types{};
        const bool hasType = xcb_ewmh_get_wm_window_type_reply(ewmh, cookie.type, &types, nullptr) != 0;
        const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, cookie.geometry, nullptr));
        const Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, cookie.origin, nullptr));
        xcb_ewmh_get_extents_reply_t extents{};
        const bool hasExtents =
            xcb_ewmh_get_frame_extents_reply(ewmh, cookie.extents, &extents, nullptr) != 0;

        // The class and type replies are wiped before the test for a vanished window, so that
        // skipping it leaks nothing.
        if (hasClass) {
            info.wmInstance = wmClass.instance_name != nullptr ? wmClass.instance_name : "";
            info.wmClass = wmClass.class_name != nullptr ? wmClass.class_name : "";
            xcb_icccm_get_wm_class_reply_wipe(&wmClass);
        }
        if (hasType) {
            // EWMH lists the types in order of preference, and only the first one counts here. An
            // empty list leaves the type as it was initialised.
            if (types.atoms_len > 0) {
                const xcb_atom_t first = types.atoms[0];
                info.type = first == ewmh->_NET_WM_WINDOW_TYPE_NORMAL    ? X11WindowInfo::Type::normal
                            : first == ewmh->_NET_WM_WINDOW_TYPE_DIALOG  ? X11WindowInfo::Type::dialog
                            : first == ewmh->_NET_WM_WINDOW_TYPE_DESKTOP ? X11WindowInfo::Type::desktop
                            : first == ewmh->_NET_WM_WINDOW_TYPE_DOCK    ? X11WindowInfo::Type::dock
                                                                         : X11WindowInfo::Type::other;
            }
            xcb_ewmh_get_atoms_reply_wipe(&types);
        }
        if (!attributes || !geometry || !origin) {
            continue; // gone while we asked
        }
        // Viewable means that the window and all its ancestors are mapped, so a window inside an
        // unmapped frame does not count.
        info.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        info.overrideRedirect = attributes->override_redirect != 0;
        // The geometry's own x and y are relative to the parent, which may be a window manager's
        // frame, so the translated origin is used. A client 2 to the right of and 30 below the
        // corner of a frame at (100, 100) gets (102, 130).
        info.x = origin->dst_x;
        info.y = origin->dst_y;
        info.width = geometry->width;
        info.height = geometry->height;
        // Only windows with _NET_FRAME_EXTENTS get frame widths; the size above is that of the
        // client area without them.
        if (hasExtents) {
            info.frameLeft = int(extents.left);
            info.frameRight = int(extents.right);
            info.frameTop = int(extents.top);
            info.frameBottom = int(extents.bottom);
        }
        frontToBack.push_back(std::move(info));
    }
    return frontToBack;
}

// Absent both when the property cannot be read and when it holds None, which means that no window
// is active.
std::optional<std::uint32_t> X11Connection::activeWindow() const {
    if (!connected()) {
        return std::nullopt;
    }
    xcb_window_t active = XCB_NONE;
    if (xcb_ewmh_get_active_window_reply(&m_state->ewmh,
                                         xcb_ewmh_get_active_window(&m_state->ewmh, m_state->screen), &active,
                                         nullptr) == 0 ||
        active == XCB_NONE) {
        return std::nullopt;
    }
    return active;
}

// The client itself sets _NET_WM_PID, so a window may well have none.
std::optional<std::uint32_t> X11Connection::windowPid(std::uint32_t window) const {
    if (!connected()) {
        return std::nullopt;
    }
    std::uint32_t pid = 0;
    if (xcb_ewmh_get_wm_pid_reply(&m_state->ewmh, xcb_ewmh_get_wm_pid(&m_state->ewmh, window), &pid,
                                  nullptr) == 0) {
        return std::nullopt;
    }
    return pid;
}

// The pair is instance name first, class name second, as in WM_CLASS. The strings are copied
// before the wipe, since they point into the reply.
std::optional<std::pair<std::string, std::string>> X11Connection::windowClass(std::uint32_t window) const {
    if (!connected()) {
        return std::nullopt;
    }
    xcb_icccm_get_wm_class_reply_t reply{};
    if (xcb_icccm_get_wm_class_reply(m_state->connection, xcb_icccm_get_wm_class(m_state->connection, window),
                                     &reply, nullptr) == 0) {
        return std::nullopt;
    }
    std::pair<std::string, std::string> result{reply.instance_name != nullptr ? reply.instance_name : "",
                                               reply.class_name != nullptr ? reply.class_name : ""};
    xcb_icccm_get_wm_class_reply_wipe(&reply);
    return result;
}

// Makes two round trips or more before it changes anything. A window that no longer exists has no
// attributes, and the call then does nothing.
void X11Connection::markAsPanel(std::uint32_t window) const {
    if (!connected()) {
        return;
    }
    xcb_connection_t* c = m_state->connection;
    xcb_ewmh_connection_t* ewmh = &m_state->ewmh;
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes) {
        return;
    }
    // Before mapping, or without a window manager, the properties are written directly; a window
    // manager reads them when the window is mapped. One state request carries both atoms.
    if (attributes->map_state != XCB_MAP_STATE_UNMAPPED && hasWindowManager()) {
        // Once mapped, the window manager owns these properties and is asked instead.
        xcb_ewmh_request_change_wm_state(ewmh, m_state->screen, window, XCB_EWMH_WM_STATE_ADD,
                                         ewmh->_NET_WM_STATE_SKIP_TASKBAR, ewmh->_NET_WM_STATE_SKIP_PAGER,
                                         XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        xcb_ewmh_request_change_wm_desktop(ewmh, m_state->screen, window, kAllDesktops,
                                           XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    } else {
        std::vector<xcb_atom_t> states;
        xcb_ewmh_get_atoms_reply_t current{};
        // Setting _NET_WM_STATE replaces the whole list, so the present states are read first and
        // kept. A window with only ABOVE ends up with ABOVE, SKIP_TASKBAR and SKIP_PAGER, and a
        // second call adds no duplicates.
        if (xcb_ewmh_get_wm_state_reply(ewmh, xcb_ewmh_get_wm_state(ewmh, window), &current, nullptr) != 0) {
            states.assign(current.atoms, current.atoms + current.atoms_len);
            xcb_ewmh_get_atoms_reply_wipe(&current);
        }
        for (const xcb_atom_t wanted : {ewmh->_NET_WM_STATE_SKIP_TASKBAR, ewmh->_NET_WM_STATE_SKIP_PAGER}) {
            if (std::find(states.begin(), states.end(), wanted) == states.end()) {
                states.push_back(wanted);
            }
        }
        xcb_ewmh_set_wm_state(ewmh, window, std::uint32_t(states.size()), states.data());
        xcb_ewmh_set_wm_desktop(ewmh, window, kAllDesktops);
    }
    xcb_flush(c);
}

// Without a sibling the window goes to the bottom of the stack when below is true, else to the
// top.
void X11Connection::restack(std::uint32_t window, std::optional<std::uint32_t> sibling, bool below) const {
    if (!connected()) {
        return;
    }
    const auto mode = below ? XCB_STACK_MODE_BELOW : XCB_STACK_MODE_ABOVE;
    if (hasWindowManager()) {
        // The window manager reparents clients into frames, so only it can stack them.
        xcb_ewmh_request_restack_window(&m_state->ewmh, m_state->screen, window, sibling.value_or(XCB_NONE),
                                        mode);
    } else if (sibling) {
        // xcb reads the values in the order of the mask bits, lowest first, so the sibling must
        // come before the mode.
        const std::uint32_t values[] = {*sibling, std::uint32_t(mode)};
        xcb_configure_window(m_state->connection, window,
                             XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    } else {
        const std::uint32_t values[] = {std::uint32_t(mode)};
        xcb_configure_window(m_state->connection, window, XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    xcb_flush(m_state->connection);
}

// An event mask belongs to one client and one window: this replaces what the connection had
// selected on the root and leaves other clients' masks alone.
void X11Connection::watchRootProperties() const {
    if (!connected()) {
        return;
    }
    const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(m_state->connection, m_state->root, XCB_CW_EVENT_MASK, mask);
    xcb_flush(m_state->connection);
}

// XCB_NONE is no valid atom, so comparing a property event with it does not match.
std::uint32_t X11Connection::activeWindowAtom() const {
    return connected() ? m_state->ewmh._NET_ACTIVE_WINDOW : XCB_NONE;
}

// The descriptor belongs to xcb, which closes it on disconnect; callers may wait on it but must
// not close it.
int X11Connection::fileDescriptor() const {
    return connected() ? xcb_get_file_descriptor(m_state->connection) : -1;
}

// For callers that send requests through raw(), which stay in xcb's buffer until something flushes
// them.
void X11Connection::flush() const {
    if (connected()) {
        xcb_flush(m_state->connection);
    }
}

} // namespace quorvelin
