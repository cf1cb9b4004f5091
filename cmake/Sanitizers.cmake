# ZENDREL_SANITIZE=address: AddressSanitizer with UndefinedBehaviorSanitizer.
# ZENDREL_SANITIZE=thread: ThreadSanitizer.
if(ZENDREL_SANITIZE STREQUAL "address")
    set(_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(ZENDREL_SANITIZE STREQUAL "thread")
    set(_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT ZENDREL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "ZENDREL_SANITIZE must be empty, address or thread")
endif()

if(_flags)
    add_compile_options(${_flags} -g)
    add_link_options(${_flags})
endif()

# Fuzz builds instrument all code for libFuzzer's coverage; the fuzz targets add the driver.
if(ZENDREL_BUILD_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
