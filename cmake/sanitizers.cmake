# Sanitizer builds apply to every target, JUCE included, so that reports are
# not lost in uninstrumented frames.
if(TOLVIN_SANITIZE_THREAD AND TOLVIN_SANITIZE_ADDRESS)
  message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot be combined")
endif()

if(TOLVIN_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
endif()

if(TOLVIN_SANITIZE_ADDRESS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzz builds instrument everything for libFuzzer's coverage and check it with
# AddressSanitizer and UBSan; only the fuzz targets link libFuzzer itself.
if(TOLVIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TOLVIN_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g)
  add_link_options(-fsanitize=address,undefined)
endif()
