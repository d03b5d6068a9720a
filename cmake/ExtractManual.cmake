# The manual shipped with the program: the README's usage part, from its "## Converting"
# section up to "## Install" (setting up, installing and building are for whoever builds it),
# without the screenshots, which the program does not ship.
#   cmake -DREADME=README.md -DOUTPUT=map2qcf-manual.md -P ExtractManual.cmake
file(READ "${README}" readme)
string(FIND "${readme}" "\n## Converting" start)
string(FIND "${readme}" "\n## Install" end)
if(start EQUAL -1 OR end LESS start)
    message(FATAL_ERROR "${README} has no \"## Converting\" section before \"## Install\"")
endif()
math(EXPR length "${end} - ${start}")
string(SUBSTRING "${readme}" ${start} ${length} usage)
string(REGEX REPLACE "\n *!\\[[^\n]*" "" usage "${usage}")
file(WRITE "${OUTPUT}" "# map2qcf\n${usage}\n")
