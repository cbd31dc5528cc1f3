# Checks the workspace origin setting: https, a host, an optional port, nothing else.
function(veloran_check_origin origin out_host)
  if(NOT origin MATCHES "^https://([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])(:([1-9][0-9]*))?$")
    message(FATAL_ERROR
      "VELORAN_WORKSPACE_ORIGIN must be https://host[:port] (port without leading zeros) with no "
      "path, query or fragment; "
      "got '${origin}'")
  endif()
  set(host "${CMAKE_MATCH_1}")
  if(CMAKE_MATCH_4 AND (CMAKE_MATCH_4 LESS 1 OR CMAKE_MATCH_4 GREATER 65535))
    message(FATAL_ERROR "VELORAN_WORKSPACE_ORIGIN has an invalid port: '${origin}'")
  endif()
  string(TOLOWER "${host}" host)
  set(${out_host} "${host}" PARENT_SCOPE)
endfunction()

function(veloran_is_loopback host out)
  if(host STREQUAL "localhost" OR host MATCHES "\\.localhost$" OR host STREQUAL "[::1]"
     OR host MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
