# cmake -DIN=FILE -DOUT=FILE.cpp -DNAME=kName -P embed_text.cmake
# Writes a source file holding FILE's bytes as `extern const char NAME[]` (NUL-terminated) and
# `extern const unsigned long NAME_size` (without the NUL), in namespace hopper. The bytes go as
# numbers, so no character of the file can end the literal early.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
set(lines "")
set(at 0)
while(at LESS digits)
  string(SUBSTRING "${hex}" ${at} 32 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1', " chunk "${chunk}")
  string(APPEND lines "    ${chunk}\n")
  math(EXPR at "${at} + 32")
endwhile()
file(WRITE "${OUT}"
  "// Generated from ${IN} by cmake/embed_text.cmake: edit that file, not this one.\n"
  "namespace hopper {\n"
  "extern const char ${NAME}[] = {\n${lines}    '\\0'};\n"
  "extern const unsigned long ${NAME}_size = ${size};\n"
  "}  // namespace hopper\n")
