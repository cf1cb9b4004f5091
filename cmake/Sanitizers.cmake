# ZENDREL_SANITIZE=address: AddressSanitizer with UndefinedBehaviorSanitizer, which also stops at a
# floating-point division by zero (not part of "undefined": IEEE gives it a value, but here it only
# ever means a value that should have been refused before the division).
# ZENDREL_SANITIZE=thread: ThreadSanitizer.
if(ZENDREL_SANITIZE STREQUAL "address")
    set(_flags -fsanitize=address,undefined,float-divide-by-zero -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-divide-by-zero)
elseif(ZENDREL_SANITIZE STREQUAL "thread")
    set(_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT ZENDREL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "ZENDREL_SANITIZE must be empty, address or thread")
endif()

if(_flags)
    add_compile_options(${_flags} -g)
    add_link_options(${_flags})
endif()

# GCC warns where ThreadSanitizer cannot see a std::atomic_thread_fence; asio, which Link is built
# on, has them in its headers (compiled in our Link files), which -Werror would turn into failures.
if(ZENDREL_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-tsan)
endif()

# Fuzz builds instrument all code for libFuzzer's coverage; the fuzz targets add the driver.
if(ZENDREL_BUILD_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
