# Every third-party package the build uses, found once. scripts/deps.sh installs them on Debian.
find_package(Threads REQUIRED)
find_package(ICU 70 REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CURL REQUIRED)

# libasio-dev ships neither a CMake config nor a pkg-config file.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(asio_standalone INTERFACE)
target_include_directories(asio_standalone SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(asio_standalone INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio_standalone INTERFACE Threads::Threads)

if(QUORVELIN_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(QUORVELIN_BENCH)
    find_package(benchmark REQUIRED)
endif()

# The Qt user interface and the X11 platform layer (qv_gui). Off builds the Qt-free core alone.
option(QUORVELIN_GUI "Build the Qt user interface and its platform layer" ON)
if(QUORVELIN_GUI)
    if(QUORVELIN_TESTS)
        find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Svg SvgWidgets Test)
    else()
        find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Svg SvgWidgets)
    endif()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-ewmh xcb-icccm)
endif()
