if(REBONDO_TSAN AND REBONDO_ASAN)
    message(FATAL_ERROR "Choose one of REBONDO_TSAN and REBONDO_ASAN")
endif()

# The fuzzing build: clang, AddressSanitizer and UBSan everywhere, and the
# coverage instrumentation libFuzzer steers by (the fuzz targets link the
# fuzzer itself, see tests/fuzz).
if(REBONDO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "REBONDO_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(REBONDO_TSAN OR REBONDO_ASAN)
        message(FATAL_ERROR "REBONDO_FUZZ brings its own sanitizers; leave REBONDO_TSAN and REBONDO_ASAN off")
    endif()
endif()

function(rebondo_apply_sanitizers target)
    if(REBONDO_TSAN)
        target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=thread)
        target_compile_definitions(${target} PUBLIC REBONDO_SANITIZED=1)
    elseif(REBONDO_ASAN)
        target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
        target_compile_definitions(${target} PUBLIC REBONDO_SANITIZED=1)
    elseif(REBONDO_FUZZ)
        target_compile_options(${target} PUBLIC -fsanitize=fuzzer-no-link,address,undefined
                                                -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
        target_compile_definitions(${target} PUBLIC REBONDO_SANITIZED=1 REBONDO_FUZZING=1)
    endif()
endfunction()
