# The workspace origin setting, checked and put in its normal form by the same URL parser the
# application uses (compiled and run once here, at configure time): https, a host, an optional
# port, nothing else. Sets `out_origin` to the normal form and `out_host` to its host.
function(veloran_check_origin origin out_origin out_host)
  if(DEFINED CACHE{VELORAN_ORIGIN_CHECKED} AND VELORAN_ORIGIN_CHECKED STREQUAL origin)
    set(${out_origin} "${VELORAN_ORIGIN_NORMAL}" PARENT_SCOPE)
    set(${out_host} "${VELORAN_ORIGIN_HOST}" PARENT_SCOPE)
    return()
  endif()
  set(src "${CMAKE_SOURCE_DIR}")
  # The parser does international domain names with ICU.
  find_package(ICU REQUIRED COMPONENTS uc)
  try_run(run_status compiled "${CMAKE_BINARY_DIR}/origin-check"
    SOURCES "${src}/tools/origin/normalize_origin.cpp" "${src}/core/workspace_origin.cpp"
            "${src}/core/url/url.cpp" "${src}/core/text.cpp" "${src}/core/fatal.cpp"
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${src}"
    LINK_LIBRARIES ICU::uc
    CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON
    COMPILE_OUTPUT_VARIABLE compile_log
    RUN_OUTPUT_STDOUT_VARIABLE normal
    RUN_OUTPUT_STDERR_VARIABLE why
    ARGS "${origin}")
  if(NOT compiled)
    message(FATAL_ERROR "The workspace origin check did not compile:\n${compile_log}")
  endif()
  if(NOT run_status EQUAL 0)
    string(STRIP "${why}" why)
    message(FATAL_ERROR "VELORAN_WORKSPACE_ORIGIN: ${why}")
  endif()
  string(REPLACE "\n" ";" lines "${normal}")
  list(GET lines 0 normal_origin)
  list(GET lines 1 host)
  set(VELORAN_ORIGIN_CHECKED "${origin}" CACHE INTERNAL "")
  set(VELORAN_ORIGIN_NORMAL "${normal_origin}" CACHE INTERNAL "")
  set(VELORAN_ORIGIN_HOST "${host}" CACHE INTERNAL "")
  set(${out_origin} "${normal_origin}" PARENT_SCOPE)
  set(${out_host} "${host}" PARENT_SCOPE)
endfunction()

function(veloran_is_loopback host out)
  if(host STREQUAL "localhost" OR host MATCHES "\\.localhost$" OR host STREQUAL "::1"
     OR host MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
