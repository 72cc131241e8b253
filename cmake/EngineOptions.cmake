# Warnings and sanitizers shared by every target of the project.
add_compile_options(-Wall -Wextra)

if(ENGINE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Under clang the one sanitized build also carries libFuzzer's coverage, so
  # the unit tests and the fuzz targets link the same libraries and nothing
  # is compiled twice. Only fuzz targets link the fuzzer's driver.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()

if(ENGINE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ENGINE_FUZZ needs clang (libFuzzer)")
  endif()
  if(NOT ENGINE_SANITIZE)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# Debug builds stay quick enough for the sanitized test run.
set(CMAKE_C_FLAGS_DEBUG "-O1 -g")
set(CMAKE_CXX_FLAGS_DEBUG "-O1 -g")
