# ZR_SANITIZE: every native target built with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer. Undefined behaviour ends the process, so a test that runs into it
# fails. scripts/test builds the native tests this way in build-asan/ and runs them there.
option(ZR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(ZR_SANITIZER_ENVIRONMENT "")
if(ZR_SANITIZE)
  set(_zr_sanitize -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${_zr_sanitize};-fno-omit-frame-pointer>")
  add_link_options(${_zr_sanitize})
  # GCC's instrumentation makes -Wmaybe-uninitialized report values inside libstdc++ (regex,
  # std::function) that are set; its manual advises against sanitizers with that warning as
  # an error. The normal build keeps it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-maybe-uninitialized>)
  endif()
  # Set for every native test; a test that starts a program of ours hands them on. No leak
  # needs a suppression: GLib's, GTK's and WebKit's allocations for the life of the process
  # stay reachable, and LeakSanitizer reports only what nothing points to any more.
  set(ZR_SANITIZER_ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
      "UBSAN_OPTIONS=print_stacktrace=1")
endif()
