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
  # Set for every native test; a test that starts a program of ours hands them on. GLib's and
  # GTK's allocations for the life of the process stay reachable, and LeakSanitizer reports
  # only what nothing points to any more. A web view made in a test process (the display tests)
  # leaves some of WebKit's and fontconfig's own allocations unreachable when it goes: lsan.supp
  # names those two libraries and nothing of ours.
  set(ZR_SANITIZER_ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
      "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1")
endif()

# ZR_TSAN: every native target built with ThreadSanitizer, for the tests where threads meet
# (zr_native_test's THREADS, labelled "threads" here; the target thread_tests builds them). A
# race ends the test that meets it. scripts/test builds and runs them this way in build-tsan/.
# GLib is not instrumented: tsan.supp leaves its libraries' own calls unchecked, not ours.
option(ZR_TSAN "Build with ThreadSanitizer" OFF)
if(ZR_TSAN)
  if(ZR_SANITIZE)
    message(FATAL_ERROR "ZR_TSAN and ZR_SANITIZE cannot be built together")
  endif()
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=thread;-fno-omit-frame-pointer>")
  add_link_options(-fsanitize=thread)
  set(ZR_SANITIZER_ENVIRONMENT
      "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
endif()
