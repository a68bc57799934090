# Shared settings as INTERFACE targets. Third-party headers come in as SYSTEM and stay quiet.

# The warnings every target of ours builds with; errors with QUORVELIN_WERROR (the CI presets).
add_library(qv_build_options INTERFACE)
target_compile_options(qv_build_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                       $<$<BOOL:${QUORVELIN_WERROR}>:-Werror>)

# Qt code and Qt tests: every conversion between char data and QString is written out, and Qt's
# `emit` keyword is off because Signal<>::emit is a member name (Qt code writes Q_EMIT).
add_library(qv_qt_options INTERFACE)
target_compile_definitions(qv_qt_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_DISABLE_DEPRECATED_BEFORE=0x060400
    QT_NO_EMIT)

function(quorvelin_warnings target)
    target_link_libraries(${target} PRIVATE qv_build_options)
endfunction()
