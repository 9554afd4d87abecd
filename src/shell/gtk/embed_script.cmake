# Writes a C++ source that holds a script file's text as a constant.
#   cmake -DINPUT=<file.js> -DOUTPUT=<file.cpp> -DNAME=<constant> -P embed_script.cmake
file(READ "${INPUT}" text)
string(FIND "${text}" ")vtrjs\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter )vtrjs\"")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "namespace shell::gtk {\n"
  "extern const char ${NAME}[];\n"
  "const char ${NAME}[] = R\"vtrjs(${text})vtrjs\";\n"
  "}  // namespace shell::gtk\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
