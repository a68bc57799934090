// A stand-in for the Simulator's window in real-window tests: one top-level X11 window of the
// given WM_CLASS, position and size. Prints the window's id once it is mapped, then keeps it
// until the process is ended.
//
//   fake_simulator [--class Simulator] [--x 100] [--y 100] [--width 400] [--height 700] [--title T]

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    std::string wmClass = "Simulator";
    std::string title = "iPhone 15";
    int x = 100;
    int y = 100;
    int width = 400;
    int height = 700;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--class") {
            wmClass = value;
        } else if (option == "--title") {
            title = value;
        } else if (option == "--x") {
            x = std::atoi(value);
        } else if (option == "--y") {
            y = std::atoi(value);
        } else if (option == "--width") {
            width = std::atoi(value);
        } else if (option == "--height") {
            height = std::atoi(value);
        }
    }

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "fake_simulator: no X server\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t values[] = {screen->white_pixel,
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(x),
                      std::int16_t(y), std::uint16_t(width), std::uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    // WM_CLASS is "instance\0class\0"; the instance is the class in lower case, as programs do.
    std::string instance = wmClass;
    for (char& c : instance) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string classValue = instance + '\0' + wmClass + '\0';
    xcb_icccm_set_wm_class(connection, window, std::uint32_t(classValue.size()), classValue.data());
    xcb_icccm_set_wm_name(connection, window, XCB_ATOM_STRING, 8, std::uint32_t(title.size()), title.data());
    const std::uint32_t pid = std::uint32_t(::getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Asked for by the user, so that the window manager keeps the position.
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, x, y);
    xcb_icccm_size_hints_set_size(&hints, 1, width, height);
    xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_NORTH_WEST);
    xcb_icccm_set_wm_normal_hints(connection, window, &hints);
    xcb_map_window(connection, window);
    xcb_flush(connection);

    bool announced = false;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const int type = event->response_type & 0x7F;
        if (!announced && (type == XCB_MAP_NOTIFY || type == XCB_EXPOSE)) {
            std::printf("%u\n", window);
            std::fflush(stdout);
            announced = true;
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
