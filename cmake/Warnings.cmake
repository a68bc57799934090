# Our own targets call quorvelin_warnings(); third-party headers come in as SYSTEM and stay quiet.
function(quorvelin_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    if(QUORVELIN_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
