# Texts the program carries as constant data (the scripts and pages the shell puts into pages):
#   veloran_embed_texts(NAME NAMESPACE ns TEXTS kName=file ...)
# writes ${VELORAN_GEN}/NAME.cpp with the texts and ${VELORAN_GEN}/veloran/NAME.hpp with their
# declarations, and sets NAME_SOURCE to the .cpp for a target to compile.
function(veloran_embed_texts name)
  cmake_parse_arguments(ARG "" "NAMESPACE" "TEXTS" ${ARGN})
  set(files)
  foreach(pair IN LISTS ARG_TEXTS)
    string(REGEX REPLACE "^[^=]*=" "" file "${pair}")
    list(APPEND files "${file}")
  endforeach()
  set(cpp "${VELORAN_GEN}/${name}.cpp")
  set(hpp "${VELORAN_GEN}/veloran/${name}.hpp")
  add_custom_command(
    OUTPUT "${cpp}" "${hpp}"
    COMMAND veloran-embed scripts --namespace "${ARG_NAMESPACE}" --out "${cpp}" --header "${hpp}"
            ${ARG_TEXTS}
    DEPENDS veloran-embed ${files}
    COMMENT "Embedding ${name}")
  set(${name}_SOURCE "${cpp}" PARENT_SCOPE)
endfunction()
